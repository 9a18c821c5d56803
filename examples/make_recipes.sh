#!/usr/bin/env bash
# Writes the five generator recipes of the README with velkaro-cli gen, as
# text files or (third argument vcd) as dumps:
#   examples/make_recipes.sh build/native/bin/velkaro-cli examples [txt|vcd]
set -eu
cli=${1:-build/native/bin/velkaro-cli}
folder=${2:-$(dirname "$0")}
extension=${3:-txt}
gen() { "$cli" gen "$folder/$1.$extension" --factor 4.5 "${@:2}" >/dev/null; }
gen clock_counter --freq 1000000 clock:pin=D0,hz=100000 counter:pins=D4-D7,every=10
gen uart_hello --freq 250000 uart:pin=D1,baud=9600,data=Hello
gen spi_transfer --freq 1000000 spi:sclk=D0,mosi=D1,cs=D2,hz=100000,mode=0,hex=9F0000
gen i2c_write --freq 1000000 i2c:scl=D3,sda=D4,addr=0x50,hex=0010A5
gen random_data --freq 1000000 --samples 256 random:pins=D0-D7,seed=42
