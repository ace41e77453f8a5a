#!/usr/bin/env bash
# Tries the README's two commands from nothing: a minimal Debian root (debootstrap
# --variant=minbase) of release 12 or 13 from the archive this machine uses, with the
# committed sources copied in. In the root, as a new user would: scripts/run.sh against
# an Xvfb of the host, whose socket is bound in, until its window shows the scene and
# Escape ends it with 0; then scripts/test.sh. Needs root. The root is removed afterwards.
#   scripts/test-fresh.sh 12|13
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) echo "usage: scripts/test-fresh.sh 12|13" >&2; exit 2 ;;
esac
[ "$(id -u)" = 0 ] || { echo "scripts/test-fresh.sh needs root (debootstrap, chroot)" >&2; exit 1; }
for tool in debootstrap Xvfb xdotool import; do
    command -v $tool >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        debootstrap xvfb xdotool imagemagick
done

uri=$("$top/scripts/archive-uri.sh")
root=$(mktemp -d "/var/tmp/kestrola-$suite.XXXXXX")
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    for m in tmp/.X11-unix dev/pts dev sys proc; do
        mountpoint -q "$root/$m" && umount -l "$root/$m"
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== debootstrap $suite from $uri into $root"
debootstrap --variant=minbase "$suite" "$root" "$uri" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/kestrola"
git -C "$top" archive HEAD | tar -x -C "$root/root/kestrola"

echo "== $suite: scripts/run.sh on the host's X server"
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
start=$(date +%s)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DISPLAY=":$display" \
    XDG_RUNTIME_DIR=/tmp /bin/bash -c 'cd /root/kestrola && scripts/run.sh' >"$root/run.log" 2>&1 &
run_pid=$!
export DISPLAY=":$display"
window=""
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Kestrola$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 $run_pid 2>/dev/null || break
    sleep 0.5
done
[ -n "$window" ] || { cat "$root/run.log"; echo "no Kestrola window" >&2; exit 1; }
echo "== $suite: window after $(( $(date +%s) - start )) s, from nothing"
sleep 2
picture="$top/build/fresh-$suite.png"
mkdir -p "$top/build"
import -window "$window" "$picture"
# The start picture: white all round it, the red body in the middle.
python3 - "$picture" <<'PY'
import subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
w, h = (int(v) for v in ppm.split(b"\n")[1].split())
data = ppm[-w * h * 3:]
px = lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])
assert (w, h) == (640, 480), (w, h)
assert px(5, 5) == (255, 255, 255), px(5, 5)
red = sum(1 for i in range(0, len(data), 3) if data[i] > 200 and data[i + 1] < 60 and data[i + 2] < 60)
assert red > 1000, "no red body: %d red pixels" % red
print("picture %dx%d, %d red pixels of the body" % (w, h, red))
PY
xdotool windowfocus --sync "$window" key Escape
wait $run_pid && code=0 || code=$?
cat "$root/run.log" | tail -5
[ $code = 0 ] || { echo "run.sh ended with $code" >&2; exit 1; }
echo "== $suite: scripts/test.sh"
start=$(date +%s)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root /bin/bash -c \
    'cd /root/kestrola && scripts/test.sh'
echo "== $suite: scripts/test.sh passed in $(( $(date +%s) - start )) s"

echo "== $suite: both README commands work from nothing; picture in $picture"
