"""Turns the measured figures into ratios against their anchors, checks the goals, prints them
and writes bench/REPORT.md with the time-to-sound plot."""

import datetime
import json
import os
import statistics

import matplotlib

matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402

MODES = [('ours-sound', 'Sonfel engine: sound'), ('mpv-sound', 'mpv: sound'),
         ('ours-shown', 'Sonfel engine: shown playing'), ('mpv-shown', 'mpv: first audio-pts'),
         ('ours-cold', 'Sonfel probe from exec'), ('mpv-cold', 'mpv from exec'),
         ('ffplay-cold', 'ffplay from exec')]
MEMORY_SLACK_MIB = 40


def ms(seconds):
    return '—' if seconds is None else f'{seconds * 1000:.0f}'


def spread_ms(s):
    if not s:
        return '—'
    return f"{s['median'] * 1000:.0f} ({s['min'] * 1000:.0f}–{s['max'] * 1000:.0f})"


def ratio_text(value):
    return '—' if value is None else f'{value:.2f}×'


class Goals:
    def __init__(self):
        self.rows = []  # (figure, ours, anchor, ratio or difference, goal, met)

    def add(self, figure, ours, anchor, relation, goal, met):
        self.rows.append((figure, ours, anchor, relation, goal, met))
        mark = 'met' if met else 'MISSED'
        print(f'bench: {figure}: {ours} vs {anchor} = {relation} (goal {goal}) {mark}', flush=True)

    def met(self):
        return sum(1 for row in self.rows if row[5])


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def median(s):
    return s['median'] if s else None


def iqr(values):
    """Interquartile range of the values that are not None (0 for fewer than two)."""
    values = sorted(v for v in (values or []) if v is not None)
    if len(values) < 2:
        return 0.0
    quartiles = statistics.quantiles(values, n=4, method='inclusive')
    return quartiles[2] - quartiles[0]


def judged(ours, anchor, anchor_values, limit):
    """(met, tie): a '≤ 1.0×' goal is met as a tie when the difference lies within the anchor's
    own spread (its interquartile range over the rounds)."""
    if ours is None or anchor is None:
        return False, False
    if ours <= limit * anchor:
        return True, False
    if limit == 1.0 and ours - anchor <= iqr(anchor_values):
        return True, True
    return False, False


def tie_text(relation, tie, anchor_values, unit_scale=1000, unit='ms'):
    if not tie:
        return relation
    return (f"{relation} (a tie: within the anchor's spread, IQR "
            f"{iqr(anchor_values) * unit_scale:.1f} {unit})")


def paired(top_rounds, bottom_rounds):
    """The median of each round's own ratio."""
    ratios = [a / b for a, b in zip(top_rounds, bottom_rounds) if a is not None and b]
    return statistics.median(ratios) if ratios else None


def check_goals(r):
    goals = Goals()
    up = r['startup']
    pairs = r.get('startup_pairs') or []
    x = statistics.median(pairs) if pairs else ratio(median(up['radio']), median(up['text']))
    goals.add('start-up to first paint (paired rounds)', f"{spread_ms(up['radio'])} ms",
              f"minimal window with a menu bar and a line of Chinese {spread_ms(up['text'])} ms",
              ratio_text(x), '≤ 1.30×', x is not None and x <= 1.3)

    margin = r['jitter_margin']
    for kind in r['kinds']:
        row = r['time_to_sound'][kind['id']]
        x = ratio(median(row['ours-sound']), median(row['mpv-sound']))
        failed = len(r['time_to_sound_failures'][kind['id']])
        anchor = 'mpv given the PLS' if kind.get('mpv_reads_entry') else 'mpv'
        if kind.get('rtsp'):
            # Sound starts once the output's jitter margin is filled, in every player.
            ours = median(row['ours-sound'])
            goals.add(f"time to sound, {kind['label']}", f"{spread_ms(row['ours-sound'])} ms",
                      f"{anchor} {spread_ms(row['mpv-sound'])} ms", ratio_text(x),
                      f'≤ margin {margin * 1000:.0f} ms + 30 ms',
                      ours is not None and ours <= margin + 0.03 and failed == 0)
        else:
            limit = 0.5 if kind['realtime'] else 1.0
            anchor_values = row['mpv-sound']['values'] if row['mpv-sound'] else []
            met, tie = judged(median(row['ours-sound']), median(row['mpv-sound']),
                              anchor_values, limit)
            goals.add(f"time to sound, {kind['label']}", f"{spread_ms(row['ours-sound'])} ms",
                      f"{anchor} {spread_ms(row['mpv-sound'])} ms",
                      tie_text(ratio_text(x), tie, anchor_values), f'≤ {limit:.2f}×',
                      met and failed == 0)
        for mode, anchor, what in (('ours-shown', 'mpv-shown', 'shown playing / first audio-pts'),
                                   ('ours-cold', 'ffplay-cold', 'from exec, ffplay'),
                                   ('ours-cold', 'mpv-cold', 'from exec, mpv')):
            y = ratio(median(row[mode]), median(row[anchor]))
            print(f"bench:   {what}: {spread_ms(row[mode])} ms vs {spread_ms(row[anchor])} ms "
                  f"= {ratio_text(y)} (no goal)", flush=True)

    cost = r['cost']
    for n in ('1', '4'):
        ours, mpv = cost[f'ours-{n}'], cost[f'mpv-{n}']
        x = ratio(ours['cpu_seconds'], mpv['cpu_seconds'])
        streams = 'one stream' if n == '1' else 'four streams'
        goals.add(f'CPU while playing {streams}',
                  f"{ours['cpu_seconds']:.2f} s ({_pct(ours)})",
                  f"mpv {mpv['cpu_seconds']:.2f} s ({_pct(mpv)})", ratio_text(x), '≤ 1.10×',
                  x is not None and x <= 1.1 and ours['alive'])
    one_ours, one_mpv = cost['ours-1'], cost['mpv-1']
    extra_peak = one_ours['rss_peak'] - one_mpv['rss_peak']
    extra_steady = one_ours['rss_steady'] - one_mpv['rss_steady']
    goals.add('memory playing one stream (RSS peak / steady)',
              f"{one_ours['rss_peak']:.1f} / {one_ours['rss_steady']:.1f} MiB",
              f"mpv {one_mpv['rss_peak']:.1f} / {one_mpv['rss_steady']:.1f} MiB",
              f'+{extra_peak:.1f} / +{extra_steady:.1f} MiB', f'≤ +{MEMORY_SLACK_MIB} MiB',
              max(extra_peak, extra_steady) <= MEMORY_SLACK_MIB)
    four_ours, four_mpv = cost['ours-4'], cost['mpv-4']
    x = ratio(four_ours['private_steady'], four_mpv['private_steady'])
    goals.add('private memory playing four streams (4 processes each)',
              f"{four_ours['private_steady']:.1f} MiB",
              f"mpv {four_mpv['private_steady']:.1f} MiB", ratio_text(x), '≤ 0.80×',
              x is not None and x <= 0.8)

    if 'desktop' in r:
        desktop_goals(goals, r['desktop'])

    idle = r['idle']
    allowed = idle['floor']['wakeups'] + idle['radio']['seconds'] / 30
    goals.add(f"idle wake-ups over {idle['radio']['seconds']:.0f} s",
              f"{idle['radio']['wakeups']} ({idle['radio']['cpu_ms']:.1f} ms CPU)",
              f"minimal Qt window {idle['floor']['wakeups']} ({idle['floor']['cpu_ms']:.1f} ms)",
              f"{idle['radio']['wakeups'] - idle['floor']['wakeups']:+d}",
              'no periodic wake-up (≤ floor + 2/min)', idle['radio']['wakeups'] <= allowed)
    return goals


def desktop_goals(goals, d):
    cost = d['cost']
    radio, gv, mpv = cost['radio-1'], cost['goodvibes-1'], cost['mpv-1']
    sounding = radio['sink_inputs'] >= 1
    cpu = 'cpu_seconds_rounds'
    for anchor, name, limit in ((gv, 'Goodvibes', 0.9), (mpv, 'mpv', 0.9)):
        x = paired(radio[cpu], anchor[cpu])
        goals.add(f'radio CPU playing one ICY stream, vs {name} (paired rounds)',
                  f"{radio['cpu_seconds']:.2f} s", f"{name} {anchor['cpu_seconds']:.2f} s",
                  ratio_text(x), f'≤ {limit:.2f}×', x is not None and x <= limit and sounding)
    wake = 'wakeups_per_s_rounds'
    met, tie = judged(radio['wakeups_per_s'], gv['wakeups_per_s'], gv[wake], 1.0)
    goals.add('radio wake-ups per second playing one ICY stream, vs Goodvibes',
              f"{radio['wakeups_per_s']:.0f}/s", f"Goodvibes {gv['wakeups_per_s']:.0f}/s",
              tie_text(ratio_text(ratio(radio['wakeups_per_s'], gv['wakeups_per_s'])), tie,
                       gv[wake], 1, '/s'), '≤ 1.00×', met and sounding)
    private = 'private_steady_rounds'
    met, tie = judged(radio['private_steady'], gv['private_steady'], gv[private], 1.0)
    goals.add('radio private memory playing one ICY stream, vs Goodvibes',
              f"{radio['private_steady']:.1f} MiB", f"Goodvibes {gv['private_steady']:.1f} MiB",
              tie_text(f"{radio['private_steady'] - gv['private_steady']:+.1f} MiB", tie,
                       gv[private], 1, 'MiB'), '≤ Goodvibes', met and sounding)
    first = d['first_sound']
    x = ratio(median(first['radio']), median(first['mpv']))
    anchor_values = first['mpv']['values'] if first['mpv'] else []
    met, tie = judged(median(first['radio']), median(first['mpv']), anchor_values, 1.0)
    goals.add('radio choice to first sound heard (menu, ICY via PLS)',
              f"{spread_ms(first['radio'])} ms", f"mpv given the PLS {spread_ms(first['mpv'])} ms",
              tie_text(ratio_text(x), tie, anchor_values), '≤ 1.00×',
              met and first['radio']['n'] == len(anchor_values))
    four, mpv4 = cost['radio-4'], cost['mpv-4']
    all_four = four['sink_inputs'] >= 4
    x = paired(four[cpu], mpv4[cpu])
    goals.add('radio CPU with four engines playing, vs four mpv (paired rounds)',
              f"{four['cpu_seconds']:.2f} s ({four['sink_inputs']} sounding)",
              f"mpv {mpv4['cpu_seconds']:.2f} s ({mpv4['sink_inputs']} sounding)",
              ratio_text(x), '≤ 0.70×', x is not None and x <= 0.7 and all_four)
    x = ratio(four['private_steady'], mpv4['private_steady'])
    goals.add('radio private memory with four engines playing, vs four mpv',
              f"{four['private_steady']:.1f} MiB", f"mpv {mpv4['private_steady']:.1f} MiB",
              ratio_text(x), '≤ 0.80×', x is not None and x <= 0.8 and all_four)
    video, mpvv = cost['radio-video'], cost['mpv-video']
    x = paired(video[cpu], mpvv[cpu])
    goals.add('radio CPU, video window playing at its design size, vs mpv window',
              f"{video['cpu_seconds']:.2f} s", f"mpv {mpvv['cpu_seconds']:.2f} s",
              ratio_text(x), '≤ 0.90×', x is not None and x <= 0.9 and video['sink_inputs'] >= 1)
    if 'hidden-video' in cost:
        hidden, audio = cost['hidden-video'], cost['no-video']
        x = paired(hidden[cpu], audio[cpu])
        goals.add('video engine hidden while it plays a video stream, vs the same stream with '
                  'no video track', f"{hidden['cpu_seconds']:.2f} s",
                  f"audio engine {audio['cpu_seconds']:.2f} s", ratio_text(x), '≤ 1.10×',
                  x is not None and x <= 1.1)


def desktop_section(d, window):
    lines = ['', '## The radio process, side by side with Goodvibes', '',
             'The radio as built, driven through its menus with X keyboard events, all players '
             'sounding into one PulseAudio null sink. Goodvibes '
             f"({' '.join(d['versions']['goodvibes'])}) and mpv are given the station's PLS.", '',
             '| Program | launch to mapped window, ms | idle private, MiB | idle PSS, MiB | '
             'choice to first sound heard, ms |', '|---|---|---|---|---|']
    names = {'radio': 'Sonfel radio', 'goodvibes': 'Goodvibes', 'mpv': 'mpv', 'floor':
             'minimal Qt window'}
    for key, name in names.items():
        launch = d['launch'].get(key)
        pss = d['idle_pss'].get(key)
        private = d.get('idle_private', {}).get(key)
        first = d['first_sound'].get(key)
        lines.append(f"| {name} | {spread_ms(launch)} | "
                     f"{'—' if private is None else f'{private:.1f}'} | "
                     f"{'—' if pss is None else f'{pss:.1f}'} | {spread_ms(first)} |")
    window = d.get('window', window)
    rounds = d.get('cost_rounds', 1)
    lines += ['', f'Cost over {window} s of playing (after 3 s), summed over every process of '
              f'each run (and the processes it started), median over {rounds} interleaved '
              'rounds (CPU s of each round in brackets); private memory is private dirty and '
              'anonymous pages from smaps_rollup (anonymous pages a process shares with one it '
              'forked split among them, so each counts once), PSS is information only; CPU and '
              'wake-ups include processes that ended in the window; CPU by thread name '
              'in the median round, largest first:', '',
              '| Run | CPU s | private MiB | PSS MiB | RSS MiB | wake-ups/s | sounding | '
              'CPU by thread (s) |', '|---|---|---|---|---|---|---|---|']
    for label, c in d['cost'].items():
        threads = ', '.join(f'{name} {sec:.2f}' for name, sec in c['threads'][:7] if sec >= 0.005)
        each = ', '.join(f'{v:.2f}' for v in c.get('cpu_seconds_rounds', []))
        lines.append(f"| {label} | {c['cpu_seconds']:.2f} ({each}) | "
                     f"{c.get('private_steady', 0):.1f} | {c['pss_steady']:.1f} | "
                     f"{c['rss_steady']:.1f} | {c['wakeups_per_s']:.0f} | {c['sink_inputs']} | "
                     f'{threads} |')
    lines += ['', 'radio-1: the ICY station chosen from 音乐台; radio-4: that station and an MMS '
              'station of the radio window (its video engine, hidden), a music-TV channel of the '
              'video window and an album of the album window, one radio process; mpv-4: four mpv '
              'processes on the same streams (pictures decoded, not shown, as in the hidden '
              'windows); radio-video: the video window shown at its design size playing a '
              'music-TV channel; mpv-video: mpv in a 489 × 377 window on the same stream; '
              'hidden-video: the video engine alone (sonfel-probe --engine video), its element '
              'hidden a second after the start, on that channel; no-video: the audio engine '
              '(no video track) on the same stream.']
    return lines


def _pct(cost):
    s = cost['cpu_percent']
    return f"{s['median']:.2f} % median, {s['min']:.2f}–{s['max']:.2f} % over 10 slices"


def plot(r, path):
    kinds = [k for k in r['kinds'] if k['final']]
    fig, axes = plt.subplots(1, len(kinds), figsize=(3.4 * len(kinds), 4.6), sharey=False)
    if len(kinds) == 1:
        axes = [axes]
    colours = ['#c0392b', '#2c3e50', '#e8a29a', '#95a5a6', '#f0c0b8', '#cfd6dc', '#27ae60']
    for ax, kind in zip(axes, kinds):
        row = r['time_to_sound'][kind['id']]
        data = [[v * 1000 for v in (row[m]['values'] if row[m] else [])] for m, _ in MODES]
        parts = ax.boxplot(data, widths=0.6, patch_artist=True, showfliers=False)
        for patch, colour in zip(parts['boxes'], colours):
            patch.set_facecolor(colour)
            patch.set_alpha(0.55)
        for i, values in enumerate(data):
            ax.scatter([i + 1 + (j % 5 - 2) * 0.05 for j in range(len(values))], values, s=7,
                       color=colours[i], zorder=3)
        ax.set_title(kind['label'], fontsize=9)
        ax.set_xticks(range(1, len(MODES) + 1))
        ax.set_xticklabels([label for _, label in MODES], rotation=40, ha='right', fontsize=7)
        ax.set_ylim(bottom=0)
        ax.grid(axis='y', alpha=0.3)
    axes[0].set_ylabel('time to first sound (ms)')
    fig.suptitle(f"Time to sound, {r['reps']} repetitions each (from setAddress + play or "
                 "loadfile; 'from exec': from process start)", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def core_ranges(cores):
    """[10, 11, 12, 14] -> '10–12, 14'."""
    ranges = []
    for core in cores:
        if ranges and core == ranges[-1][1] + 1:
            ranges[-1][1] = core
        else:
            ranges.append([core, core])
    return ', '.join(f'{a}–{b}' if b > a else f'{a}' for a, b in ranges)


def pinning_and_retries(r):
    """The cores the run was held to, and every measurement that timed out and ran again."""
    lines = []
    cores = r['versions'].get('cores_used')
    if cores and len(cores) < r['versions']['cpus']:
        lines += [f'Every measurement ran on cores {core_ranges(cores)} only (`taskset`, '
                  'SONFEL_BENCH_CPUS).', '']
    retries = r.get('retries') or []
    if not retries:
        return lines + ['No measurement timed out.', '']
    return lines + ['Timed out and measured again:', ''] + [f'- {n}' for n in retries] + ['']


def write_report(r, goals, path, png_name):
    v = r['versions']
    lines = [
        '# Sonfel benchmark report', '',
        f"Written by `bench/run{' --quick' if r['quick'] else ''}` on "
        f"{datetime.date.today().isoformat()} ({r['minutes']:.1f} minutes): {v['cpus']} CPUs, "
        f"Linux {v['kernel']}, {v['mpv'].split(' Copyright')[0]}, {v['ffplay'].split(' Copyright')[0]}. "
        f"{r['reps']} repetitions per timing, {r['window']} s cost windows; "
        'median (min–max).', '',
        f'**{goals.met()} of {len(goals.rows)} goals met.**', '',
        *pinning_and_retries(r),
        '| Figure | Sonfel | Anchor | Ratio | Goal | Met |', '|---|---|---|---|---|---|']
    for figure, ours, anchor, relation, goal, met in goals.rows:
        lines.append(f"| {figure} | {ours} | {anchor} | {relation} | {goal} | "
                     f"{'yes' if met else '**no**'} |")
    up = r['startup']
    lines += ['', f"Start-up against the plain minimal window (no goal): {spread_ms(up['radio'])} "
              f"against {spread_ms(up['floor'])} ms, "
              f"{ratio_text(ratio(median(up['radio']), median(up['floor'])))}."]
    lines += ['', '## Time to sound', '',
              f'![time to sound]({png_name})', '',
              '| Stream | ' + ' | '.join(label for _, label in MODES) + ' |',
              '|---' * (len(MODES) + 1) + '|']
    for kind in r['kinds']:
        row = r['time_to_sound'][kind['id']]
        lines.append(f"| {kind['label']} | " +
                     ' | '.join(spread_ms(row[m]) for m, _ in MODES) + ' |')
    lines += ['', 'Addresses (Sonfel plays the entry; mpv is given the entry where it reads it, '
              'else the final stream, as ffplay always is):', '']
    for kind in r['kinds']:
        mpv_gets = ' (mpv: the entry)' if kind.get('mpv_reads_entry') else ''
        lines.append(f"- {kind['label']}: `{kind['address']}` → `{kind['final']}`{mpv_gets}")
        for problem in r['time_to_sound_failures'][kind['id']]:
            lines.append(f'  - failed run: {problem}')
    lines += ['', "mpv's own log timestamps for one run of each final stream (ms from mpv's "
              'start; open → opening done → audio output → sound):', '',
              '| Stream | mpv defaults | with `demuxer-lavf-probe-info=nostreams` |',
              '|---|---|---|']
    for kind in r['kinds']:
        phases = r['mpv_phases'].get(kind['id'], {})
        cells = []
        for variant in ('defaults', 'probe-info=nostreams'):
            p = phases.get(variant, {})
            cells.append(' → '.join(ms(p.get(name)) for name in
                                    ('open', 'opened', 'audio output', 'sound')))
        lines.append(f"| {kind['label']} | {cells[0]} | {cells[1]} |")
    lines += ['', '## Cost while playing', '',
              '| Run | CPU s over window | CPU % (10 slices) | private steady | RSS steady | '
              'RSS peak | PSS steady | wake-ups/s |', '|---|---|---|---|---|---|---|---|']
    for label, c in r['cost'].items():
        lines.append(f"| {label} | {c['cpu_seconds']:.2f} | {_pct(c)} | "
                     f"{c.get('private_steady', 0):.1f} | {c['rss_steady']:.1f} | "
                     f"{c['rss_peak']:.1f} | {c['pss_steady']:.1f} | {c['wakeups_per_s']:.0f} |")
    lines += ['', 'ours-N: N sonfel-probe processes (the radio\'s audio engine, headless); '
              'mpv-N: N `mpv --no-video` processes on the same final streams; memory in MiB '
              '(RSS summed over the processes, PSS splitting shared pages among them).', '',
              '## Idle', '',
              '| Program | wake-ups | wake-ups/s (10 slices) | CPU ms | RSS MiB | threads that woke |',
              '|---|---|---|---|---|---|']
    for name, i in r['idle'].items():
        woke = ', '.join(f"{t['name']} {t['wakeups']}" for t in i['threads'] if t['wakeups'])
        s = i['wakeups_per_s']
        lines.append(f"| {name} | {i['wakeups']} | {s['median']:.2f} ({s['min']:.2f}–"
                     f"{s['max']:.2f}) | {i['cpu_ms']:.1f} | {i['rss']:.1f} | {woke or 'none'} |")
    if not r.get('radio_has_mpv', True):
        lines[6:6] = ['> The radio measured never opened libmpv while idle, so its idle figures '
                      'leave out the players.', '']
    if 'desktop' in r:
        lines += desktop_section(r['desktop'], r['window'])
    findings = os.path.join(os.path.dirname(path), 'findings.md')
    if os.path.exists(findings):
        with open(findings) as f:
            lines += ['', f.read().rstrip()]
    lines += ['', '## Method', '', METHOD]
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


METHOD = """\
- Everything runs in a private network namespace with its own Xvfb; the station simulator
  serves the catalogue addresses on 127.48.0.x, and the benchmark serves a paced MP3 itself.
- Start-up: from just before exec to the first picture the program sends to the X server
  (`xcb_shm_put_image`/`xcb_put_image`, or a GL buffer swap), noted by an LD_PRELOAD shim
  (`bench/helpers/first_paint_shim.c`) loaded the same way into the radio and into the minimal
  Qt 6 window (`bench/helpers/minimal_window.cpp`). One unmeasured run each warms the caches.
- Time to sound: every player uses a null audio output that consumes samples in real time
  (ao=null with its 0.2 s device buffer; ffplay: SDL's disk driver into a FIFO). 'Sound' is
  mpv's playback-restart event (audio output has started): for Sonfel, the 'sound started' line
  that `sonfel-probe ADDRESS` prints when its engine receives the event, timed from the probe's
  setAddress + play by the probe's own clock; for mpv, an idle
  `mpv --no-config --no-video --ao=null --input-ipc-server` sent `loadfile`, the event read over
  IPC. 'Shown' is the first audio-pts: the engine's 正在播放 state (probe clock) and mpv's first
  audio-pts property change. 'From exec' starts the clock at process start (mpv with the address
  on its command line); ffplay (`-nodisp`) is timed from exec to the first bytes its SDL audio
  callback writes. The goals compare Sonfel's sound with mpv's. All modes and streams are
  shuffled within each round.
- Cost: CPU time summed over all threads (schedstat, nanoseconds) over the window after 3 s of
  playing, in 10 slices; RSS from VmRSS/VmHWM, PSS from smaps_rollup, summed over processes.
- Idle: the radio as started (no stream chosen) and the minimal window side by side; wake-ups
  are context switches of every thread (voluntary + involuntary) over the window.
- Fair anchors: mpv is given the entry itself where it can read it (the Shoutcast PLS), else the
  stream the engine ends up opening (RAM, ASX and mms:// are the engine's to resolve). On RTSP
  both players wait for the same 0.2 s output buffer (the jitter margin) before sound, so RTSP
  is held to that margin + 30 ms rather than to a ratio.
- The radio process: the radio as built, Goodvibes (installed by bench/run for the benchmark
  only) and mpv (defaults, PulseAudio output) all play into one PulseAudio null sink started for
  the run, with a D-Bus session bus and a fresh HOME. The radio is driven through its menu bars
  by XTEST key presses (Alt, arrows, Return) on a display connection opened beforehand; it is
  started afresh for every figure and given 1.5 s to open libmpv before the first choice.
  Launch: exec to the MapNotify of the program's first top-level window (`bench/helpers/
  map_watch.c`). Choice to first sound: from the Return key (radio), `loadfile` over IPC (an
  idle mpv) or `goodvibes-client play` (Goodvibes, which pays that client's start) to the first
  sample above silence read back from the sink's monitor (`parec`, 5 ms latency). Cost: as
  above, over the same window, with CPU split by thread name; 'sounding' counts the sink's
  inputs at the end, so a run whose streams did not all play is seen.
"""


def conclude(r, bench_dir):
    goals = check_goals(r)
    png = 'time-to-sound.png'
    plot(r, os.path.join(bench_dir, png))
    write_report(r, goals, os.path.join(bench_dir, 'REPORT.md'), png)
    with open(os.path.join(r.get('results_dir', bench_dir), 'results.json'), 'w') as f:
        json.dump(r, f, indent=1)
    print(f'bench: report written to {os.path.join(bench_dir, "REPORT.md")}')
    print(f'bench: {goals.met()} of {len(goals.rows)} goals met', flush=True)
    return 0
