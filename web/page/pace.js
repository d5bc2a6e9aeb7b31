// The pace of a running world, in steps per second, over ticks of one
// millisecond as the desktop window's timer has them: each tick adds the pace
// to a credit, and every thousand of credit is a step. So below 1000 steps/s
// most ticks step nothing, above it a tick runs several steps, and the first
// tick after a start (or a change of pace) steps at once. The clock is handed
// in, so a test drives the time.

const TICKS_PER_SECOND = 1000;
// Steps owed after the world fell behind (the worker busy, the tab hidden)
// are kept up to a screen's time of them; the rest are let go, so the
// world slows down rather than the page.
export const MAX_BACKLOG_MS = 16;

// The pace control from the core's list of paces (pacesJson of the
// module): its positions, slowest first, the last one "as fast as it goes";
// their captions; the ?pace= texts; the default.
export class PaceTable {
  constructor({ paces, max, default: defaultPace, names, captions }) {
    this.paces = [...paces, max];  // one a position
    this.max = max;
    this.defaultPace = defaultPace;
    this.names = names;
    this.captions = captions;
  }

  get positions() {
    return this.paces.length;
  }
  paceAt(position) {
    return position >= 0 && position < this.paces.length ? this.paces[position] : this.max;
  }
  positionOf(pace) {
    const found = this.paces.indexOf(pace);
    return found < 0 ? this.paces.length - 1 : found;
  }
  caption(pace) {
    return this.captions[this.positionOf(pace)];
  }
  // A pace from text as the window's --pace takes it; null for another text.
  parse(text) {
    const position = this.names.indexOf(text);
    return position < 0 ? null : this.paces[position];
  }
}

export class Pacer {
  // table: a PaceTable; the pacer starts at its default.
  constructor(table) {
    this.table = table;
    this.pace = table.defaultPace;
    this.started = false;
    this.nextTick = 0;  // the millisecond of the next tick
    this.credit = 0;
  }

  // Starts the ticks at nowMs; the first one is due at once.
  start(nowMs) {
    this.started = true;
    this.nextTick = Math.floor(nowMs);
    this.credit = TICKS_PER_SECOND - 1;
  }

  setPace(pace, nowMs) {
    this.pace = pace;
    if (this.started) this.start(nowMs);
  }

  // As fast as it goes: steps fill the time between two screens.
  flatOut() {
    return this.pace === this.table.max;
  }

  // Steps owed at most, at this pace.
  maxBacklog() {
    return Math.max(1, Math.ceil((this.pace * MAX_BACKLOG_MS) / TICKS_PER_SECOND));
  }

  // The steps due at nowMs since the last call: the ticks from the last one
  // through nowMs, each adding the pace, at most maxBacklog(). 0 as fast
  // as it goes (steps there fill the time instead) and before start.
  due(nowMs) {
    if (!this.started || this.flatOut()) return 0;
    const now = Math.floor(nowMs);
    if (now < this.nextTick) return 0;
    this.credit += (now - this.nextTick + 1) * this.pace;
    this.nextTick = now + 1;
    const steps = Math.floor(this.credit / TICKS_PER_SECOND);
    this.credit %= TICKS_PER_SECOND;
    return Math.min(steps, this.maxBacklog());
  }

  // Milliseconds from nowMs until the next tick that steps (at least 1).
  untilNextStep(nowMs) {
    const ticks = Math.ceil((TICKS_PER_SECOND - this.credit) / this.pace);
    return Math.max(1, this.nextTick + ticks - 1 - Math.floor(nowMs));
  }
}
