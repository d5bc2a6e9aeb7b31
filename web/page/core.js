// The core's WebAssembly module as the worker uses it: the only file that
// knows the module's bindings. createPathSystem is the module's factory
// (path-system-core.js, loaded by worker.js).
export async function loadCore(createPathSystem) {
  const ps = await createPathSystem();
  const settings = JSON.parse(ps.settingsJson());
  const w = new ps.WebWorld();
  const setters = {
    angle: (value) => w.setAngle(value),
    wiggle: (value) => w.setWiggle(value),
    selection: (value) => w.setSelection(value),
  };

  // The one world of the page; setup and openRecord replace what it holds.
  const world = {
    exists: () => w.exists(),
    step: (n) => w.step(n),
    stepCount: () => w.stepCount(),
    seed: () => w.seed(),
    cellSize: () => w.cellSize(),
    agents: () => w.agents(),
    visited: () => w.visited(),
    cells: () => w.cells(),
    // RGBA bytes, a view that the next call on the module may move.
    picture: () => w.picture(),
    // The step count the replayed record was saved at; -1 when not replaying.
    replayEnd: () => (w.replaying() ? w.replaySteps() : -1),
    angle: () => w.angle(),
    wiggle: () => w.wiggle(),
    selection: () => w.selection(),
    // From the next step on; "" or the message, and then nothing changes.
    set: (key, value) => setters[key](value),
    record: () => w.record(),
    recordFileName: () => w.recordFileName(),
    imageFileName: () => w.imageFileName(),
  };

  return {
    world,
    settings: () => settings,
    // A new world from the texts as typed, with the step settings shown;
    // "" or the message, and then the world stays as it was.
    setup(cellSizeText, agentsText, seedText, stepSettings) {
      const error = w.setup(cellSizeText, agentsText, seedText);
      if (error) return error;
      for (const [key, value] of Object.entries(stepSettings))
        if (world[key]() !== value) world.set(key, value);
      return '';
    },
    // A run record set up, to be replayed as the world steps.
    openRecord: (text) => w.openRecord(text, 0),
    // The cell-size field as the window keeps it: { text } to show, or
    // { error } for a text that is not a whole number.
    clampCellSize: (text) => ps.cellSizeField(text),
  };
}
