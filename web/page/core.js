// The core's WebAssembly module as the worker uses it: the only file that
// knows the module's bindings.
import createPathSystem from './path_system.js';

export async function loadCore() {
  const ps = await createPathSystem();
  const settings = JSON.parse(ps.settingsJson());

  function wrap(world) {
    return {
      step: (n) => world.step(n),
      stepCount: () => world.stepCount(),
      seed: () => world.seed(),
      cellSize: () => world.cellSize(),
      agents: () => world.agents(),
      visited: () => world.visited(),
      cells: () => world.cells(),
      picture: () => world.picture(),
      replayEnd: () => world.replayEnd(),
      endReplay: () => world.endReplay(),
      angle: () => world.angle(),
      wiggle: () => world.wiggle(),
      selection: () => world.selection(),
      set(key, value) {
        if (key === 'angle') world.setAngle(value);
        else if (key === 'wiggle') world.setWiggle(value);
        else if (key === 'selection') world.setSelection(value);
      },
      record: () => world.record(),
      delete: () => world.delete(),
    };
  }

  const made = (result) => (result.error ? { error: result.error } : { world: wrap(result.world) });
  const byKey = new Map(settings.map((s) => [s.key, s]));

  return {
    settings: () => settings,
    newWorld(cellSizeText, agentsText, seedText, stepSettings) {
      const result = made(ps.newWorld(cellSizeText, agentsText, seedText));
      if (result.world) for (const [key, value] of Object.entries(stepSettings)) result.world.set(key, value);
      return result;
    },
    openRecord: (text) => made(ps.openRecord(text)),
    recordFileName: (world) => ps.recordFileName(world.seed(), world.stepCount()),
    imageFileName: (world) => ps.imageFileName(world.seed(), world.stepCount()),
    // The cell-size field as the window keeps it: above the largest size it
    // becomes the largest, at 0 or below the smallest; a text that is not a
    // whole number is left as typed, with the conversion error.
    clampCellSize(text) {
      const error = ps.strToIntError(text);
      if (error) return { text, error };
      const { min, max } = byKey.get('cell-size');
      const value = ps.strToInt(text);
      return { text: value > max ? String(max) : value <= 0 ? String(min) : text };
    },
  };
}
