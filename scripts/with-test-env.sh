#!/usr/bin/env bash
# Runs a command inside a private desktop session made for the tests:
# Xvfb with openbox, a D-Bus session bus, an unlocked gnome-keyring (throwaway
# password) and pulseaudio with null sinks: "speakers" is the default sink and
# the source "mic" is fed by the sink "micsink" (play speech into "micsink" and
# it arrives at the virtual microphone). Everything started is stopped on exit.
#   scripts/with-test-env.sh <command> [args...]
set -euo pipefail

ENV_DIR=$(mktemp -d /tmp/talvona-env-XXXXXX)
chmod 700 "$ENV_DIR"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$ENV_DIR"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$ENV_DIR/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export HOME="${TALVONA_TEST_HOME:-$ENV_DIR/home}"
mkdir -p "$HOME"
export XDG_CONFIG_HOME="$ENV_DIR/config" XDG_DATA_HOME="$ENV_DIR/data" XDG_CACHE_HOME="$ENV_DIR/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# X server: let Xvfb pick a free display number.
exec 3> "$ENV_DIR/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp +extension XTEST >"$ENV_DIR/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$ENV_DIR/display" ] && break; sleep 0.05; done
exec 3>&-
export DISPLAY=":$(tr -d '\n' < "$ENV_DIR/display")"

# D-Bus session bus.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | { read -r addr; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$addr'; DBUS_PID=$pid"; })"
pids+=("$DBUS_PID")

# Secret Service, unlocked with a throwaway password.
keyring_out=$(echo -n "talvona-test" | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null || true)
eval "$(echo "$keyring_out" | sed -n 's/^\(GNOME_KEYRING_[A-Z_]*\)=\(.*\)$/export \1=\2/p')"
kpid=$(echo "$keyring_out" | sed -n 's/^GNOME_KEYRING_PID=//p')
[ -n "$kpid" ] && pids+=("$kpid")

# Sound server with a virtual microphone.
cat > "$ENV_DIR/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$ENV_DIR/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micsink sink_properties=device.description=MicFeed
load-module module-remap-source master=micsink.monitor source_name=mic source_properties=device.description=Microphone
set-default-sink speakers
set-default-source mic
PA
pulseaudio -n -F "$ENV_DIR/pulse.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --log-target=file:"$ENV_DIR/pulse.log" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$ENV_DIR/pulse.sock"
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
# The null sink behind "mic" renders nothing while nothing plays into it, and
# otherwise in blocks as long as the longest latency asked of it. Endless
# low-latency silence makes "mic" deliver like a real microphone (silence, in
# short periods). A source's very first read takes about a second; done here.
# (It ends by itself when the sound server is stopped.)
pacat -p --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 -d micsink </dev/zero >/dev/null 2>&1 &
disown
timeout 5 parec -d mic --latency-msec=10 --raw 2>/dev/null | head -c 4096 >/dev/null || true

# A window manager, so that focus and stacking behave as on a desktop.
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
fi

export TALVONA_TEST_ENV="$ENV_DIR"
"$@"
