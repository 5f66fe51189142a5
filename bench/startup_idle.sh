#!/usr/bin/env bash
# Start-up and idle footprint of the real program, signed in against the fake
# backend, in the private desktop session of scripts/with-test-env.sh (it
# re-runs itself inside one when started outside).
#   bench/startup_idle.sh [runs]        (default 15 start-ups; BUILD_DIR=build)
# Prints:
#   startup: process start to "[Talvona] tray icon shown", median over the runs
#   idle:    60 s signed in with no window open: VmRSS, CPU % of one core, and
#            wake-ups (voluntary context switches per thread; with strace, the
#            poll calls of all threads in a second 60 s window)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TALVONA_TEST_ENV:-}" ]; then
  exec "$ROOT/scripts/with-test-env.sh" "$0" "$@"
fi

RUNS=${1:-15}
BUILD=${BUILD_DIR:-$ROOT/build}
APP="$BUILD/src/talvona"
FAKE="$BUILD/tests/fakes/fake_backend"
IDLE_SECONDS=${IDLE_SECONDS:-60}
for f in "$APP" "$FAKE"; do
  [ -x "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/talvona-bench-XXXXXX)
chmod 700 "$WORK"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  secret-tool clear xdg:schema ru.talvona.tokens account backend-tokens 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
"$FAKE" "$WORK/port" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$WORK/port" ] && xdotool search --class trayer >/dev/null 2>&1 && break
  sleep 0.05
done
sleep 0.5 # the tray takes its selection a moment after its window appears

# Signed in and onboarded: the start of every day, not the first run.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME/Talvona" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nhasOnboarded=true\ntalvona.migratedToSaaS=true\n' > "$XDG_CONFIG_HOME/Talvona/Talvona.conf"
printf '{"accessToken":"bench-access","refreshToken":"bench-refresh"}' |
  secret-tool store --label=Talvona xdg:schema ru.talvona.tokens account backend-tokens
export TalvonBackendURL="http://127.0.0.1:$(cat "$WORK/port")"
export TalvonLandingURL="$TalvonBackendURL"
export TALVONA_NO_MODAL_ALERTS=1

python3 - "$APP" "$RUNS" "$IDLE_SECONDS" <<'PY'
import os, shutil, statistics, subprocess, sys, threading, time

app, runs, idle_s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
tick = os.sysconf("SC_CLK_TCK")
cores = os.cpu_count()

def start():
    t0 = time.monotonic()
    p = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return p, t0

def wait_line(p, text, timeout=30):
    deadline = time.monotonic() + timeout
    lines = []
    while time.monotonic() < deadline:
        line = p.stderr.readline()
        if not line:
            break
        lines.append(line.decode(errors="replace").rstrip())
        if text in lines[-1]:
            return time.monotonic()
    sys.exit("no '%s' from the program; it said:\n%s" % (text, "\n".join(lines)))

def stop(p):
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()

# Start-up: the first start warms the caches and is shown on its own.
times = []
for i in range(runs + 1):
    p, t0 = start()
    t = wait_line(p, "[Talvona] tray icon shown")
    wait_line(p, "[Talvona] AppDelegate: launched")
    stop(p)
    (times.append((t - t0) * 1000) if i else print("startup_first_ms=%.1f" % ((t - t0) * 1000)))
times.sort()
print("startup_tray_shown median_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%d cores=%d"
      % (statistics.median(times), times[0], times[-1], len(times), cores))

def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime

def status(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0

def switches(pid):
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            name = open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip()
            out[tid] = (name, status_task(pid, tid))
        except OSError:
            pass
    return out

def status_task(pid, tid):
    for line in open("/proc/%d/task/%s/status" % (pid, tid)):
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    return 0

# Idle: signed in, no window open, after the start-up work has settled.
p, _ = start()
wait_line(p, "[Talvona] AppDelegate: launched")
threading.Thread(target=lambda: [None for _ in p.stderr], daemon=True).start()  # never let its log block it
time.sleep(5)
c0, s0, w0 = cpu_ticks(p.pid), switches(p.pid), time.monotonic()
time.sleep(idle_s)
c1, s1, w1 = cpu_ticks(p.pid), switches(p.pid), time.monotonic()
elapsed = w1 - w0
cpu = (c1 - c0) / tick / elapsed * 100
print("idle_seconds=%.0f rss_mb=%.1f peak_rss_mb=%.1f cpu_percent_of_one_core=%.3f threads=%d"
      % (elapsed, status(p.pid, "VmRSS") / 1024, status(p.pid, "VmHWM") / 1024, cpu, len(s1)))
total = 0
per_thread = []
for tid, (name, n) in s1.items():
    before = s0.get(tid, (name, 0))[1]
    total += n - before
    if n - before:
        per_thread.append("%s=%d" % (name, n - before))
print("idle_wakeups_per_min=%.0f (voluntary context switches, all threads) %s"
      % (total * 60 / elapsed, " ".join(sorted(per_thread))))

if shutil.which("strace"):
    out = subprocess.run(["timeout", "-s", "INT", str(idle_s), "strace", "-c", "-f", "-p", str(p.pid),
                          "-e", "trace=poll,ppoll,epoll_wait,epoll_pwait,select,pselect6,futex"],
                         capture_output=True, text=True).stderr
    calls = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[-1] in ("poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6", "futex"):
            calls[parts[-1]] = int(parts[3])
    print("strace_%ds %s" % (idle_s, " ".join("%s=%d" % kv for kv in sorted(calls.items())) or "no waits traced"))
else:
    print("strace not installed: poll calls not counted")
stop(p)
PY
