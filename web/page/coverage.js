// The plot of the share of visited cells over the run. The history it
// shows is the core's (the run's TCoverageHistory, w.coverage() of the
// module): { samples, stride, steps, latest }, sample i the share after step
// (i + 1) * stride.

// The plot's vertical scale: tenths of the whole grid, at least one, the top
// at the next tenth above the latest share.
export function topTenths(share) {
  return Math.min(10, Math.max(1, Math.ceil(share * 10 - 1e-9)));
}

// The plot's points in a width x height inside: from the setup (nothing
// visited) through every sample to the latest step, compressed to the width.
export function plotPoints(history, width, height) {
  const tenths = topTenths(history.latest);
  const points = [];
  if (history.steps === 0 || width < 2 || height < 2) return { tenths, points };
  const add = (step, share) => {
    const x = Math.round((step / history.steps) * (width - 1));
    const y = Math.round(height - 1 - ((share * 10) / tenths) * (height - 1));
    const last = points[points.length - 1];
    if (!last || last[0] !== x || last[1] !== y) points.push([x, y]);
  };
  add(0, 0);
  history.samples.forEach((share, i) => add((i + 1) * history.stride, share));
  add(history.steps, history.latest);
  return { tenths, points };
}

// Draws the plot's points on a 2D context of a canvas of the plot's size:
// white inside, a grey line every tenth, the share in green.
function drawPlot(context, { tenths, points }) {
  const { width, height } = context.canvas;
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, width, height);
  context.fillStyle = 'rgb(208, 208, 208)';
  for (let tenth = 1; tenth < tenths; ++tenth) {
    const y = Math.round(height - 1 - (tenth / tenths) * (height - 1));
    context.fillRect(0, y, width, 1);
  }
  if (points.length === 0) return;
  context.strokeStyle = 'rgb(0, 128, 0)';
  context.lineWidth = 1;
  context.beginPath();
  points.forEach(([x, y], i) => (i === 0 ? context.moveTo(x + 0.5, y + 0.5) : context.lineTo(x + 0.5, y + 0.5)));
  context.stroke();
}

// The plot on a canvas, drawn again only when what it shows changes: its
// scale or one of its points. Most frames of a long run move no pixel of it.
export class CoveragePlot {
  constructor(context) {
    this.context = context;
    this.shown = null;
  }

  show(history) {
    const { width, height } = this.context.canvas;
    const plot = plotPoints(history, width, height);
    if (this.shown && samePlot(plot, this.shown)) return false;
    drawPlot(this.context, plot);
    this.shown = plot;
    return true;
  }
}

function samePlot(a, b) {
  if (a.tenths !== b.tenths || a.points.length !== b.points.length) return false;
  return a.points.every(([x, y], i) => x === b.points[i][0] && y === b.points[i][1]);
}

export function visitedText(visited, cells) {
  const percent = cells > 0 ? (100 * visited) / cells : 0;
  return `visited ${percent.toFixed(1)} %`;
}
