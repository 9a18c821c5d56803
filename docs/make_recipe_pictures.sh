#!/usr/bin/env bash
# Pictures of the README's five generator recipes: each recipe's dump in
# GTKWave on a private Xvfb display, captured with xwd.
#   apt-get install gtkwave x11-apps x11-utils netpbm
#   docs/make_recipe_pictures.sh build/native/bin/velkaro-cli
set -eu
cli=$(realpath "${1:-build/native/bin/velkaro-cli}")
docs=$(realpath "$(dirname "$0")")
work=$(mktemp -d)
trap 'kill ${gtkwave_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1000x330x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

# picture NAME "PINS" GENERATOR ARGUMENTS...
picture() {
    local name=$1 pins=$2
    shift 2
    "$cli" gen "$work/$name.vcd" --factor 4.5 "$@" >/dev/null
    local signals=""
    for pin in $pins; do signals+=" velkaro.$pin"; done
    printf 'gtkwave::addSignalsFromList [list%s]\ngtkwave::/Time/Zoom/Zoom_Full\n' "$signals" > "$work/$name.tcl"
    (cd "$work" && DISPLAY=$display exec gtkwave -S "$name.tcl" --rcvar 'splash_disable on' "$name.vcd" \
        >/dev/null 2>&1) &
    gtkwave_pid=$!
    for _ in $(seq 100); do
        DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q "GTKWave - $name.vcd" && break
        sleep 0.1
    done
    sleep 2 # the traces are drawn after the window appears
    DISPLAY=$display xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$docs/recipe_$name.png"
    kill "$gtkwave_pid"
    wait "$gtkwave_pid" 2>/dev/null || true
}

picture clock_counter "D0 D4 D5 D6 D7" --freq 1000000 clock:pin=D0,hz=100000 counter:pins=D4-D7,every=10
picture uart_hello "D1" --freq 250000 uart:pin=D1,baud=9600,data=Hello
picture spi_transfer "D2 D0 D1" --freq 1000000 spi:sclk=D0,mosi=D1,cs=D2,hz=100000,mode=0,hex=9F0000
picture i2c_write "D3 D4" --freq 1000000 i2c:scl=D3,sda=D4,addr=0x50,hex=0010A5
picture random_data "D0 D1 D2 D3 D4 D5 D6 D7" --freq 1000000 --samples 256 random:pins=D0-D7,seed=42
