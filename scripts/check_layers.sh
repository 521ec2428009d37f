#!/bin/sh
# The layers hold: the command-line program links no window library, and the network and
# copy code never reach up into the application. (The core library has no Qt on its include
# path at all, so a widget header there fails its build.)
#   check_layers.sh TIDEWELL-CLI SOURCE-DIRECTORY
set -eu
cli=$1
source=$2
if ldd "$cli" | grep -E 'libQt6(Widgets|Gui)'; then
    echo "tidewell-cli links a window library" >&2
    exit 1
fi
if grep -rn '#include "app/' "$source/net" "$source/transfer"; then
    echo "net/ or transfer/ include a header of app/" >&2
    exit 1
fi
echo "layers hold"
