// What the page says while a link replays its run to the step it was made
// at: how far it got, and how long the rest takes at the speed so far.

// A duration in words, rounded to a unit that fits it.
export function durationText(seconds) {
  if (!Number.isFinite(seconds)) return 'no telling how long';
  const units = [
    ['years', 365 * 24 * 3600],
    ['days', 24 * 3600],
    ['h', 3600],
    ['min', 60],
  ];
  for (const [unit, size] of units)
    if (seconds >= 2 * size) return `${Math.round(seconds / size).toLocaleString('en')} ${unit}`;
  return `${Math.max(1, Math.round(seconds))} s`;
}

// The progress line of a replay at step `step` of `end`, having made
// `stepsPerSecond` so far (0 or less: not known yet).
export function replayProgressText(step, end, stepsPerSecond) {
  const share = end > 0 ? Math.floor((1000 * step) / end) / 10 : 100;
  const left = stepsPerSecond > 0 ? `, about ${durationText((end - step) / stepsPerSecond)} to go at this speed` : '';
  return `Replaying the link to step ${end.toLocaleString('en')}: step ${step.toLocaleString('en')} ` +
    `(${share.toFixed(1)} %)${left}. "start / stop" stops it where it is.`;
}
