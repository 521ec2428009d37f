#!/bin/sh
# The layers hold. Each folder may include only itself and the folders below it, in this order,
# lowest first:
#   resources       the program's texts and command table (no code of its own beyond tables)
#   platform        our layers over Linux: files, FTP, SFTP, the value store; no Qt
#   core/log        the session log's records
#   core/listing    listings and the directory nodes they fill
#   core/settings   profile and settings records
#   core/address    addresses as the command line names places
#   core/transfer   file operations and the copy engine
#   keyring         the desktop keyring (Qt Core)
#   settings panes net transfer app   the window, each over the ones before it
# Nothing in platform/ or core/ includes Qt, nothing in core/ asks the user through the
# program's prompt (the engine asks its observer; the rest returns what failed), and the
# command-line program links no window library.
#   check_layers.sh TIDEWELL-CLI SOURCE-DIRECTORY
set -eu
cli=$1
source=$2
status=0
if ldd "$cli" | grep -E 'libQt6(Widgets|Gui)'; then
    echo "tidewell-cli links a window library" >&2
    status=1
fi
cd "$source"
if grep -rnE '#include <(Q|qt)' platform core; then
    echo "the core or the platform includes Qt" >&2
    status=1
fi
if grep -rn '#include "platform/prompt/' core; then
    echo "the core reaches for the program's prompt" >&2
    status=1
fi
layers="resources platform core/log core/listing core/settings core/address core/transfer keyring settings panes net transfer app"
rank() {
    r=0
    for layer in $layers; do
        case "$1" in "$layer"/*) echo $r; return ;; esac
        r=$((r + 1))
    done
    echo -1
}
for file in $(find $layers -name '*.h' -o -name '*.cpp' | sort); do
    own=$(rank "$file")
    for included in $(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file"); do
        theirs=$(rank "$included")
        if [ "$theirs" -gt "$own" ]; then
            echo "$file includes $included, a layer above its own" >&2
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "layers hold"
exit $status
