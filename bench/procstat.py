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
    """What the process owns: anonymous pages (those it shares with a process it forked, or that
    forked it, split among them, so that summed over a family each page counts once) and the
    pages it alone wrote beyond those (private dirty file or shared-memory pages), from
    smaps_rollup. For a process that shares no anonymous page this is max(private dirty,
    anonymous), the figure of a lone process."""
    anonymous = _rollup_mib(pid, 'Anonymous')
    return _rollup_mib(pid, 'Pss_Anon') + max(0.0, _rollup_mib(pid, 'Private_Dirty') - anonymous)


def family(pids):
    """The processes and all their descendants, as they are now (from each process's parent in
    /proc/PID/stat: this kernel has no /proc/PID/task/TID/children)."""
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


def _start_time(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return int(f.read().rsplit(')', 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


class Ledger:
    """CPU seconds and wake-ups of a family of processes, kept for every process ever seen in it:
    a process that ends (a player that exits, a helper run once) keeps what it last showed, so
    the family's totals never go back."""

    def __init__(self, roots):
        self.roots = list(roots)
        self.seen = {}  # (pid, start time) -> (cpu seconds, wake-ups)
        self.pids = []

    def update(self):
        self.pids = family(self.roots)
        for pid in self.pids:
            cpu, woke, start = cpu_seconds(pid), wakeups(pid), _start_time(pid)
            if start is not None:
                self.seen[(pid, start)] = (cpu, woke)
        return (sum(c for c, _ in self.seen.values()), sum(w for _, w in self.seen.values()))


def family_threads(pids):
    """Context switches per thread over the processes and their descendants."""
    result = {}
    for pid in family(pids):
        result.update(thread_wakeups(pid))
    return result


def family_sum(measure, pids):
    """measure(pid) summed over the processes and their descendants."""
    return sum(measure(p) for p in family(pids))


class Sampler:
    """Samples a group of processes with every process they start: summed CPU seconds, RSS, PSS,
    wake-ups and private memory over time (CPU and wake-ups kept for processes that ended)."""

    def __init__(self, pids):
        self.ledger = Ledger(pids)
        self.ledger.update()
        self.samples = []  # (time, cpu, rss, pss, wakeups, private)

    @property
    def pids(self):
        return self.ledger.pids

    def sample(self, now):
        cpu, woke = self.ledger.update()
        self.samples.append((
            now,
            cpu,
            sum(rss_mib(p) for p in self.pids),
            sum(pss_mib(p) for p in self.pids),
            woke,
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
