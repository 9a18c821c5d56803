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

"$docs/../examples/make_recipes.sh" "$cli" "$work" vcd

# picture NAME "PINS"
picture() {
    local name=$1 pins=$2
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

picture clock_counter "D0 D4 D5 D6 D7"
picture uart_hello "D1"
picture spi_transfer "D2 D0 D1"
picture i2c_write "D3 D4"
picture random_data "D0 D1 D2 D3 D4 D5 D6 D7"
