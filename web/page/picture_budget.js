// How often the worker composes a picture while it steps as fast as it
// goes. Composing the 404 x 404 picture takes a millisecond or more, the
// time of dozens of steps at cell size 1, so a picture at every screen
// refresh would take a large share of the time from the steps. Here the pictures
// take at most `share` of the worker's time: after each one, the next comes
// when the worker has stepped for (1 - share) / share times what the last
// pictures took to compose (a running mean, so one slow picture does not
// hold the screen), and at least every maxGapMs. The times are handed in, so
// a test drives them.
export const PICTURE_SHARE = 0.1;
export const MAX_PICTURE_GAP_MS = 100;

export class PictureBudget {
  constructor(share = PICTURE_SHARE, maxGapMs = MAX_PICTURE_GAP_MS) {
    this.gapPerCost = (1 - share) / share;
    this.maxGapMs = maxGapMs;
    this.clear();
  }

  clear() {
    this.costMs = 0;
    this.lastEndMs = -Infinity;
  }

  // Whether a picture asked for at nowMs is due.
  due(nowMs) {
    return nowMs - this.lastEndMs >= Math.min(this.costMs * this.gapPerCost, this.maxGapMs);
  }

  // A picture composed from startMs to endMs.
  composed(startMs, endMs) {
    const cost = Math.max(0, endMs - startMs);
    this.costMs = this.lastEndMs === -Infinity ? cost : 0.75 * this.costMs + 0.25 * cost;
    this.lastEndMs = endMs;
  }
}
