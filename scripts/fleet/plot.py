#!/usr/bin/python3
"""Plots docs/fleet-scaling.tsv (hosts, floor, role, rerun seconds and CPU)
as a small SVG: one line per way of rolling out, seconds against hosts."""
import sys

SERIES = [('role_s', 'role, fresh hosts', '#d62728'), ('rerun_s', 'role, nothing changed', '#ff7f0e'),
          ('floor_s', 'floor: scp + ssh in parallel', '#1f77b4')]


def read(path):
    note, header, rows = '', None, []
    for line in open(path, encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if line.startswith('#'):
            note = line[1:].strip()
        elif header is None:
            header = fields
        else:
            rows.append(dict(zip(header, fields)))
    return note, rows


def svg(note, rows):
    width, height, left, bottom, top, right = 600, 360, 60, 50, 40, 190
    max_hosts = max(int(r['hosts']) for r in rows)
    max_seconds = max(float(r[key]) for r in rows for key, _, _ in SERIES) * 1.15
    x = lambda h: left + (width - left - right) * h / max_hosts
    y = lambda s: height - bottom - (height - bottom - top) * s / max_seconds
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
           % (width, height), '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="20" font-size="14">tolvik fleet rollout: seconds against number of hosts</text>' % left,
           '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (left, y(0), width - right, y(0)),
           '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (left, y(0), left, top)]
    for r in rows:
        out.append('<text x="%.1f" y="%.1f" text-anchor="middle">%s</text>' % (x(int(r['hosts'])), y(0) + 16,
                                                                              r['hosts']))
    step = max(5, int(max_seconds / 5 / 5 + 1) * 5)
    for s in range(0, int(max_seconds) + 1, step):
        out.append('<text x="%d" y="%.1f" text-anchor="end">%d s</text>' % (left - 6, y(s) + 4, s))
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (left, y(s), width - right, y(s)))
    for index, (key, label, colour) in enumerate(SERIES):
        points = [(int(r['hosts']), float(r[key])) for r in rows]
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>'
                   % (colour, ' '.join('%.1f,%.1f' % (x(h), y(s)) for h, s in points)))
        for h, s in points:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (x(h), y(s), colour))
        legend_y = top + 10 + 18 * index
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"/>'
                   % (width - right + 10, legend_y, width - right + 30, legend_y, colour))
        out.append('<text x="%d" y="%d">%s</text>' % (width - right + 35, legend_y + 4, label))
    out.append('<text x="%d" y="%d" text-anchor="middle">simulated hosts</text>'
               % ((left + width - right) // 2, height - 22))
    out.append('<text x="%d" y="%d" font-size="10" fill="#555">%s</text>' % (left, height - 5, note))
    out.append('</svg>')
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    note, rows = read(sys.argv[1])
    with open(sys.argv[2], 'w', encoding='utf-8') as handle:
        handle.write(svg(note, rows))
