#!/usr/bin/python3
"""Plots docs/fleet-scaling.tsv (hosts, round, seconds) as a small SVG:
every round as a dot, the mean per size joined by a line."""
import sys
from collections import defaultdict


def read(path):
    note, rows = '', defaultdict(list)
    for line in open(path, encoding='utf-8'):
        if line.startswith('#'):
            note = line[1:].strip()
        elif line[0].isdigit():
            hosts, _, seconds = line.split('\t')
            rows[int(hosts)].append(float(seconds))
    return note, dict(sorted(rows.items()))


def svg(note, rows):
    width, height, left, bottom, top, right = 560, 340, 60, 50, 40, 20
    max_hosts = max(rows)
    max_seconds = max(max(v) for v in rows.values()) * 1.15
    x = lambda h: left + (width - left - right) * h / max_hosts
    y = lambda s: height - bottom - (height - bottom - top) * s / max_seconds
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
           % (width, height), '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="20" font-size="14">tolvik fleet rollout: time against number of hosts</text>' % left,
           '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (left, y(0), width - right, y(0)),
           '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (left, y(0), left, top)]
    for hosts in rows:
        out.append('<text x="%.1f" y="%.1f" text-anchor="middle">%d</text>' % (x(hosts), y(0) + 16, hosts))
    step = max(10, int(max_seconds / 5 / 10 + 1) * 10)
    for s in range(0, int(max_seconds) + 1, step):
        out.append('<text x="%d" y="%.1f" text-anchor="end">%d s</text>' % (left - 6, y(s) + 4, s))
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (left, y(s), width - right, y(s)))
    means = [(h, sum(v) / len(v)) for h, v in rows.items()]
    out.append('<polyline fill="none" stroke="#1f77b4" stroke-width="2" points="%s"/>'
               % ' '.join('%.1f,%.1f' % (x(h), y(m)) for h, m in means))
    for hosts, values in rows.items():
        for s in values:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="#1f77b4"/>' % (x(hosts), y(s)))
    for h, m in means:
        out.append('<text x="%.1f" y="%.1f" text-anchor="middle">%.0f s</text>' % (x(h), y(m) - 10, m))
    out.append('<text x="%d" y="%d" text-anchor="middle">simulated hosts</text>' % ((left + width) // 2, height - 22))
    out.append('<text x="%d" y="%d" font-size="10" fill="#555">%s</text>' % (left, height - 5, note))
    out.append('</svg>')
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    note, rows = read(sys.argv[1])
    with open(sys.argv[2], 'w', encoding='utf-8') as handle:
        handle.write(svg(note, rows))
