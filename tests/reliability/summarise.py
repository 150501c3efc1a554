#!/usr/bin/python3
"""Reads what tests/reliability/run left in its output folder, prints the figures and the
count of cases held, and writes the report (docs/reliability.md)."""

import argparse
import datetime
import os
import platform
import re
import subprocess
import urllib.parse

RESULT = re.compile(r'^(PASS|FAIL!|XFAIL|XPASS|SKIP) +: (\w+)::(\w+)\(([^)]*)\)')
FIGURE = re.compile(r'FIGURE (hostile|stress) \| (.*)$')
# Flags of an open that only writes: the test making its own bait files.
WRITE_ONLY = re.compile(r'O_WRONLY')


def read(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def cases(text, skip=('initTestCase', 'cleanupTestCase')):
    """Rows of a Qt Test text log: name -> held (passed with no expected failure)."""
    rows = {}
    for line in text.splitlines():
        m = RESULT.match(line)
        if not m or m.group(3) in skip or m.group(1) == 'SKIP':
            continue  # a row not run here holds nothing
        name = m.group(3) + (f'({m.group(4)})' if m.group(4) else '')
        ok = m.group(1) == 'PASS'
        rows[name] = rows.get(name, True) and ok
    return rows


def figures(text, kind):
    return [m.group(2) for m in map(FIGURE.search, text.splitlines()) if m and m.group(1) == kind]


def opened_by_hostile_input(trace):
    """Opens, during a hostile case, of a file that a hostile address named: the case and the
    line. What the program opens before the first case (X11, Mesa) is its own business."""
    marker = re.compile(r'"/proc/self/sonfel-reliability-case/([^"]*)"')
    bait = re.compile(r'"(/etc/passwd|[^"]*tst_hostile_servers-\w+/(?:secret|second)[^"]*|'
                      r'[^"]*win\.ini)"')
    found = []
    case = None
    for line in trace.splitlines():
        m = marker.search(line)
        if m:
            case = urllib.parse.unquote(m.group(1))
            continue
        m = bait.search(line)
        if m and case is not None and not WRITE_ONLY.search(line):
            found.append(f'{case}: {line.strip()}')
    return found


def fuzz_figures(log):
    done = re.findall(r'Done (\d+) runs in (\d+) second', log)
    units = re.findall(r'stat::number_of_executed_units: (\d+)', log)
    corpus = re.findall(r'#\d+\s+DONE\s+cov: (\d+) ft: (\d+) corp: (\d+)', log)
    runs = int(units[-1]) if units else (int(done[-1][0]) if done else 0)
    seconds = int(done[-1][1]) if done else 0
    return runs, seconds, corpus[-1] if corpus else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--quick', default='0')
    parser.add_argument('--doc', required=True)
    args = parser.parse_args()
    out = args.out
    quick = args.quick == '1'

    held = {}
    for name, ok in cases(read(os.path.join(out, 'program.txt'))).items():
        held['program: ' + name] = ok
    hostile_text = read(os.path.join(out, 'hostile.txt'))
    for name, ok in cases(hostile_text).items():
        held['hostile: ' + name] = ok
    traced_text = read(os.path.join(out, 'hostile-traced.txt'))
    traced = cases(traced_text)
    traced_not_held = [name for name, ok in traced.items() if not ok]
    opened = opened_by_hostile_input(read(os.path.join(out, 'hostile.strace')))
    trace_ran = bool(traced) and 'sonfel-reliability-case' in read(os.path.join(out, 'hostile.strace'))
    held['no file named by hostile input opened (strace, all hostile cases)'] = \
        trace_ran and not opened
    stress_text = read(os.path.join(out, 'stress.txt'))
    for name, ok in cases(stress_text).items():
        held['stress: ' + name] = ok
    fuzz_log = read(os.path.join(out, 'fuzz.log'))
    runs, seconds, corpus = fuzz_figures(fuzz_log)
    held[f'fuzz run of {seconds} s without a report'] = \
        read(os.path.join(out, 'fuzz.status')).strip() == 'ok'
    if not quick:
        held['sanitizer run (ASan, UBSan, valgrind) without a report'] = \
            read(os.path.join(out, 'sanitizers.status')).strip() == 'ok'

    hostile = figures(hostile_text, 'hostile')
    stress = figures(stress_text, 'stress')
    count = sum(1 for ok in held.values() if ok)
    verdict = f'reliability: {count} of {len(held)} cases held'

    lines = []
    lines.append('| case | shown in the engine | after | longest event | heartbeat gap | memory |')
    lines.append('|---|---|---|---|---|---|')
    for fig in hostile:
        parts = [p.strip() for p in fig.split('|')]
        if len(parts) >= 6:
            name, shown, after, event, beat, rss = parts[:6]
            beside = 'beside an opening: '
            test = (f'hostileServerBesideAnOpening({name[len(beside):]})'
                    if name.startswith(beside) else f'hostileServer({name})')
            mark = '' if held.get(f'hostile: {test}', False) else ' ✗'
            lines.append(f'| {name}{mark} | {shown} | {after} | {event.replace("event ", "")} | '
                         f'{beat.replace("heartbeat ", "")} | {rss.replace("rss ", "")} |')
    hostile_table = '\n'.join(lines)

    print()
    print('hostile servers:')
    for fig in hostile:
        print('  ' + fig)
    print(f'  traced run (engines\' own timeouts, stalls not meaningful under strace): '
          f'{sum(traced.values())} of {len(traced)} rows held; opens of hostile paths during a '
          f'case: {len(opened)}')
    for line in opened[:10]:
        print('    ' + line)
    for name in traced_not_held:
        print('    not held under strace: ' + name)
    print('stress:')
    for fig in stress:
        print('  ' + fig)
    print(f'fuzz: {runs} executions in {seconds} s' +
          (f', coverage {corpus[0]}, features {corpus[1]}, corpus {corpus[2]}' if corpus else ''))
    if not quick:
        print('sanitizers: ' + read(os.path.join(out, 'sanitizers.status')).strip())
    not_held = [name for name, ok in held.items() if not ok]
    if not_held:
        print('not held:')
        for name in not_held:
            print('  ' + name)
    print(verdict)

    try:
        commit = subprocess.run(['git', 'rev-parse', '--short', 'HEAD'], capture_output=True,
                                text=True).stdout.strip()
    except OSError:
        commit = '?'
    traced_misses = ''.join(f'\n- not held under strace: {name}' for name in traced_not_held)
    doc = f'''# Reliability and security

Written by `tests/reliability/run{' --quick' if quick else ''}` on
{datetime.date.today().isoformat()} at commit {commit} ({platform.machine()}, {os.cpu_count()} CPUs);
run it again to refresh these figures.

**{verdict}**

## What is checked

- **Hostile servers** (`tst_hostile_servers`, CTest label `engine`): the radio window's real
  engines, made by the libmpv engine factory as the windows make them, against servers started
  by the test on a thread of their own: silent, a byte a second, resets, 100 MiB metafiles,
  metafile and redirect loops, 100 000 entries, local files and FFmpeg's pseudo-protocols,
  garbage, a header that never ends (the metafile fetch reads it in 64 KiB chunks on the GUI
  thread and stops at 16 KiB or 100 lines), a playlist inflating to 100 MiB (inflated only as
  far as the 1 MiB limit), TLS where none is spoken, and peers that speak SSH, SMTP or HTTP
  where another protocol belongs. Each case
  checks the reason the engine's own display shows (in Chinese), that the GUI thread never
  spends 50 ms or more on one event, that no bait file named by the hostile input is opened
  (inotify on the bait folder), that resident memory grows less than 48 MiB, and that a good
  live stream chosen afterwards plays (decoded sound). The CTest run uses short timeouts; the
  traced run below uses the engines' own. Stream titles of markup naming a local picture and
  of control characters are played too, and every tooltip of the display is shown as a
  resting pointer shows it: the title must appear as sent, and no picture may be loaded.
- **Files opened**: the whole hostile table once more under
  `strace -f -e trace=open,openat,openat2`; no open of `/etc/passwd`, of a bait file or of a
  named Windows path may appear.
- **Stress** (`tst_stress`, CTest label `e2e`, short counts): inside a private network with
  the station simulator, through the real menus: rapid choices across every entry of every
  window, window switches while three streams play, each window closed while its engine
  connects (also to a silent MMS or RTSP server), and four engines playing together. Memory is
  compared after stopping every engine and letting the process settle.
- **Fuzzing** (`tests/fuzz/run`): the metafile parser under libFuzzer with ASan and UBSan.
- **Sanitizers** (`tests/sanitizers/run`): the unit, gui and engine tests under ASan and UBSan,
  the unit tests under valgrind.

Longest event is the longest time the GUI thread spent handling one event; heartbeat gap is
the longest lateness of a 5 ms timer on that thread, which the machine's load adds to.

## Hostile servers

{hostile_table}

Traced run with the engines' own timeouts: {sum(traced.values())} of {len(traced)} rows held
(strace slows every system call, so its stall figures mean nothing; it is there for the files);
opens of files named by hostile input during a case: {len(opened)}.
{traced_misses}

## Stress

''' + '\n'.join(f'- {fig}' for fig in stress) + f'''

## Fuzzing

{runs} executions in {seconds} s''' + (f' (coverage {corpus[0]}, features {corpus[1]}, corpus of {corpus[2]} inputs)' if corpus else '') + '''.

## Cases

''' + '\n'.join(f'- {"held" if ok else "**not held**"}: {name}' for name, ok in held.items()) + '\n'
    with open(args.doc, 'w', encoding='utf-8') as f:
        f.write(doc)


if __name__ == '__main__':
    main()
