"""What a running process costs, read from /proc: CPU time, wake-ups and memory."""

import os


def _threads(pid):
    try:
        return os.listdir(f'/proc/{pid}/task')
    except OSError:
        return []


def cpu_seconds(pid):
    """CPU time of all live threads, from schedstat (nanoseconds, unlike the 10 ms ticks of stat)."""
    total = 0
    for tid in _threads(pid):
        try:
            with open(f'/proc/{pid}/task/{tid}/schedstat') as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def thread_wakeups(pid):
    """Context switches per thread (voluntary + involuntary): each is the thread being woken."""
    result = {}
    for tid in _threads(pid):
        try:
            with open(f'/proc/{pid}/task/{tid}/status') as f:
                fields = dict(line.split(':', 1) for line in f if ':' in line)
            with open(f'/proc/{pid}/task/{tid}/comm') as f:
                name = f.read().strip()
        except OSError:
            continue
        count = int(fields['voluntary_ctxt_switches']) + int(fields['nonvoluntary_ctxt_switches'])
        result[tid] = (name, count)
    return result


def wakeups(pid):
    return sum(count for _, count in thread_wakeups(pid).values())


def _status_kib(pid, key):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith(key + ':'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_mib(pid):
    return _status_kib(pid, 'VmRSS') / 1024


def peak_rss_mib(pid):
    return _status_kib(pid, 'VmHWM') / 1024


def _rollup_mib(pid, key):
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                if line.startswith(key + ':'):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def pss_mib(pid):
    """Proportional set size: shared pages split among the processes that map them. It moves
    with whatever else maps the same libraries, so it is information, not a goal."""
    return _rollup_mib(pid, 'Pss')


def private_mib(pid):
    """What the process itself owns: pages it wrote (private dirty, which holds every written
    anonymous page) and anonymous pages not yet counted there, from smaps_rollup."""
    dirty = _rollup_mib(pid, 'Private_Dirty')
    anonymous = _rollup_mib(pid, 'Anonymous')
    return max(dirty, anonymous)


def family(pids):
    """The processes and all their descendants, as they are now."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found = []
    todo = list(pids)
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.append(pid)
        todo += children.get(pid, [])
    return found


class Sampler:
    """Samples a group of processes with every process they start: summed CPU seconds, RSS, PSS,
    wake-ups and private memory over time."""

    def __init__(self, pids):
        self.roots = list(pids)
        self.pids = family(self.roots)
        self.samples = []  # (time, cpu, rss, pss, wakeups, private)

    def sample(self, now):
        self.pids = family(self.roots)
        self.samples.append((
            now,
            sum(cpu_seconds(p) for p in self.pids),
            sum(rss_mib(p) for p in self.pids),
            sum(pss_mib(p) for p in self.pids),
            sum(wakeups(p) for p in self.pids),
            sum(private_mib(p) for p in self.pids),
        ))

    def peak_rss(self):
        return sum(peak_rss_mib(p) for p in self.pids)


def maps_library(pid, name):
    """Whether a shared library whose file name contains name is mapped into the process."""
    try:
        with open(f'/proc/{pid}/maps') as f:
            return any(name in line for line in f)
    except OSError:
        return False
