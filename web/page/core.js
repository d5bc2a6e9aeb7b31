// The core's WebAssembly module as the worker uses it: the only file that
// knows the module's bindings. createPathSystem is the module's factory
// (path-system-core.js, loaded by worker.js).
export async function loadCore(createPathSystem) {
  const ps = await createPathSystem();
  const settings = JSON.parse(ps.settingsJson());
  const paces = JSON.parse(ps.pacesJson());
  const w = new ps.WebWorld();
  // The settings that may change between steps, as the table has them.
  const stepSettings = settings.filter((s) => s.reach === 'step');
  const valueOf = (setting, text) => (setting.kind === 'number' ? Number(text) : text);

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
    // The share of visited cells over the run, as the run keeps it: a copy
    // ({ samples, stride, steps, latest }) for a message to the page.
    coverage: () => w.coverage(),
    // RGBA bytes, a view that the next call on the module may move.
    picture: () => w.picture(),
    // The step count the replayed record was saved at; -1 when not replaying.
    replayEnd: () => (w.replaying() ? w.replaySteps() : -1),
    // The settings of the next step by name: numbers as Numbers, choices
    // by the names of their values.
    stepSettings: () => Object.fromEntries(stepSettings.map((s) => [s.name, valueOf(s, w.stepSetting(s.name))])),
    // From the next step on; "" or the message, and then nothing changes.
    set: (name, value) => w.setStepSetting(name, String(value)),
    record: () => w.record(),
    recordFileName: () => w.recordFileName(),
    imageFileName: () => w.imageFileName(),
  };

  return {
    world,
    settings: () => settings,
    paces: () => paces,
    // The core's pacer, as the window paces its runs: a new one at the
    // default pace.
    pacer: () => new ps.Pacer(),
    // The largest run record read, and the words of a refusal past it.
    recordCap: () => ps.runRecordCap(),
    // A new world from the texts as typed, with the step settings shown;
    // "" or the message, and then the world stays as it was.
    setup(cellSizeText, agentsText, seedText, stepSettings) {
      const error = w.setup(cellSizeText, agentsText, seedText);
      if (error) return error;
      const now = world.stepSettings();
      for (const [name, value] of Object.entries(stepSettings))
        if (now[name] !== value) world.set(name, value);
      return '';
    },
    // A run record set up, to be replayed as the world steps.
    openRecord: (text) => w.openRecord(text, 0),
    // The cell-size field as the window keeps it: { text } to show, or
    // { error } for a text that is not a whole number.
    clampCellSize: (text) => ps.cellSizeField(text),
  };
}
