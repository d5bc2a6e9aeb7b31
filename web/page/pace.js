// The pace of a running world, in steps per second, over ticks of one
// millisecond as the desktop window's timer has them: each tick adds the pace
// to a credit, and every thousand of credit is a step. So below 1000 steps/s
// most ticks step nothing, above it a tick runs several steps, and the first
// tick after a start (or a change of pace) steps at once. The clock is handed
// in, so a test drives the time.

// The pace control's stops, slowest first; PACE_MAX after them.
export const PACES = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000];
// As fast as it goes: steps fill the time between two screens.
export const PACE_MAX = -1;
export const DEFAULT_PACE = 1000;

const TICKS_PER_SECOND = 1000;
// Steps owed after the world fell behind (the worker busy, the tab hidden)
// are kept up to a screen's time of them; the rest are let go, so the
// world slows down rather than the page.
export const MAX_BACKLOG_MS = 16;

export function paceCaption(pace) {
  return pace === PACE_MAX ? 'as fast as it goes' : `${pace} steps/s`;
}

// Position of the pace control (0 .. PACES.length) and back.
export function paceAt(position) {
  return position >= 0 && position < PACES.length ? PACES[position] : PACE_MAX;
}
export function positionOf(pace) {
  const found = PACES.indexOf(pace);
  return found < 0 ? PACES.length : found;
}

// A pace from text: one of PACES, or "max"; null otherwise.
export function parsePace(text) {
  if (text === 'max') return PACE_MAX;
  if (!/^[0-9]+$/.test(text)) return null;
  const pace = Number(text);
  return PACES.includes(pace) ? pace : null;
}

export class Pacer {
  constructor(pace = DEFAULT_PACE) {
    this.pace = pace;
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

  // Steps owed at most, at this pace.
  maxBacklog() {
    return Math.max(1, Math.ceil((this.pace * MAX_BACKLOG_MS) / TICKS_PER_SECOND));
  }

  // The steps due at nowMs since the last call: the ticks from the last one
  // through nowMs, each adding the pace, at most maxBacklog(). 0 at
  // PACE_MAX (steps there fill the time instead) and before start.
  due(nowMs) {
    if (!this.started || this.pace === PACE_MAX) return 0;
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
