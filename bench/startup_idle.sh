#!/usr/bin/env bash
# Start-up and idle footprint of the real program, signed in against the fake
# backend, in the private desktop session of scripts/with-test-env.sh (it
# re-runs itself inside one when started outside).
#   bench/startup_idle.sh [runs]        (default 15 start-ups; BUILD_DIR=build)
# Prints:
#   startup: process start until the tray has embedded the icon (the
#            program's window mapped inside the tray's window tree), median
#            over the runs; beside it, when the program logged that it asked
#            for the icon ("[Talvona] tray icon shown")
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
TRAYER_WINDOWS=$(xdotool search --class trayer | tr '\n' ' ')
[ -n "$TRAYER_WINDOWS" ] || { echo "no trayer window" >&2; exit 1; }
export TRAYER_WINDOWS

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
import ctypes, ctypes.util, os, shutil, statistics, subprocess, sys, threading, time

app, runs, idle_s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
tick = os.sysconf("SC_CLK_TCK")
cores = os.cpu_count()

# The tray's window tree, read straight from the X server: a tool started per
# look would cost more than the steps being timed.
class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
# A window may go between two requests; such errors only mean "not there".
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)
dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("no X display")
NET_WM_PID = x11.XInternAtom(dpy, b"_NET_WM_PID", 0)
trays = [int(w) for w in os.environ["TRAYER_WINDOWS"].split()]
IS_VIEWABLE, XA_CARDINAL = 2, 6

def children(window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        x11.XFree(kids)
    return out

def pid_of(window):
    kind, fmt = ctypes.c_ulong(), ctypes.c_int()
    n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(dpy, window, NET_WM_PID, 0, 1, 0, XA_CARDINAL, ctypes.byref(kind), ctypes.byref(fmt),
                              ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if n.value == 1 and fmt.value == 32 else None
    x11.XFree(data)
    return pid

def embedded(pid):
    """True once a window of pid sits, viewable, inside the tray."""
    todo = list(trays)
    while todo:
        w = todo.pop()
        if w not in trays and pid_of(w) == pid:
            attrs = XWindowAttributes()
            if x11.XGetWindowAttributes(dpy, w, ctypes.byref(attrs)) and attrs.map_state == IS_VIEWABLE:
                return True
        todo.extend(children(w))
    return False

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

def wait_embedded(p, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if embedded(p.pid):
            return time.monotonic()
        if p.poll() is not None:
            break
        time.sleep(0.002)
    sys.exit("the tray never embedded the program's icon")

# Start-up: the first start warms the caches and is shown on its own. The log
# is read on a thread of its own so that the clock stops at the embedding,
# whichever comes first.
times, asked = [], []
for i in range(runs + 1):
    p, t0 = start()
    logged = {}
    reader = threading.Thread(target=lambda: logged.update(shown=wait_line(p, "[Talvona] tray icon shown"),
                                                           launched=wait_line(p, "[Talvona] AppDelegate: launched")))
    reader.start()
    t = wait_embedded(p)
    reader.join(30)
    if "launched" not in logged:
        sys.exit("the program did not log its start")
    stop(p)
    if i:
        times.append((t - t0) * 1000)
        asked.append((logged["shown"] - t0) * 1000)
    else:
        print("startup_first_ms=%.1f" % ((t - t0) * 1000))
times.sort()
print("startup_tray_embedded median_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%d cores=%d"
      % (statistics.median(times), times[0], times[-1], len(times), cores))
print("startup_tray_icon_requested (log line) median_ms=%.1f" % statistics.median(asked))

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
