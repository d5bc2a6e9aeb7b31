// The world of the page, in its Web Worker (worker.js): the core's
// WebAssembly module steps it at the pace the page asks for, single-threaded, in runs
// short enough that the page's messages are answered between them. The page
// asks for a picture when the screen can show one; the worker composes it
// then (as fast as it goes, when the picture budget allows), so steps in
// between paint nothing.
import { loadCore } from './core.js';
import { PictureBudget } from './picture_budget.js';

// A run of steps lasts about this long before the worker looks at its
// messages again.
const RUN_BUDGET_MS = 8;

let core = null;
let world = null;  // the core's one world; exists() once set up
let running = false;
// The core's pacer (at its default pace once the core is loaded), and the
// steps of the ticks it delivered that are not run yet: those are run, in
// runs between the page's messages, before the pacer is asked again, as
// the window runs a tick's steps before its next timeout.
let pacer = null;
let fastestPace = null;
let owed = 0;
let manualClock = null;  // milliseconds, when the page drives the clock
let fastForward = false;  // a link replays to its step as fast as it goes
let version = 0;  // counts changes the page has to show
let sentVersion = -1;
let scheduled = null;
// A picture the page asked for and has not had yet.
let frameAsked = false;
const pictureBudget = new PictureBudget();

const now = () => (manualClock === null ? performance.now() : manualClock);

const yieldChannel = new MessageChannel();
yieldChannel.port1.onmessage = () => {
  scheduled = null;
  loop();
};

function post(message, transfer = []) {
  self.postMessage(message, transfer);
}

function fail(message) {
  post({ type: 'error', message });
}

function schedule(delayMs) {
  if (scheduled !== null) {
    if (scheduled === 'now' || delayMs > 0) return;
    clearTimeout(scheduled);
  }
  if (delayMs <= 0) {
    scheduled = 'now';
    yieldChannel.port2.postMessage(null);
  } else if (manualClock === null) {
    scheduled = setTimeout(() => {
      scheduled = null;
      loop();
    }, delayMs);
  }
}

function setRunning(on) {
  if (on === running) return;
  running = on;
  if (on) {
    pacer.start();
    owed = 0;
    schedule(0);
  }
  ++version;
}

// Steps the world up to n steps (the core keeps its coverage history); at
// the step a replayed run was saved at, the run stops and the user takes
// over. Returns the steps done.
function stepWorld(n) {
  const end = world.replayEnd();
  const run = end >= 0 ? Math.min(n, end - world.stepCount()) : n;
  if (run > 0) {
    world.step(run);
    ++version;
  }
  if (end >= 0 && world.stepCount() >= end) replayDone();
  return Math.max(run, 0);
}

function replayDone() {
  fastForward = false;
  setRunning(false);
}

// As many steps as fit a run's budget, sized from the time the steps so far
// took, so the clock is read only a few times.
function runForBudget(limit = Infinity) {
  const start = performance.now();
  let run = 1;
  let done = 0;
  while (done < limit) {
    const did = stepWorld(Math.min(run, limit - done));
    done += did;
    if (did === 0 || !running) break;
    const elapsed = performance.now() - start;
    if (elapsed >= RUN_BUDGET_MS) break;
    // The clock of a page is coarse (a tenth of a millisecond or more), so
    // a run at most doubles what was done so far.
    const perStep = elapsed / done;
    run = Math.max(1, Math.min(done, Math.floor((RUN_BUDGET_MS - elapsed) / perStep / 2)));
  }
  return done;
}

// Whether the world steps as fast as it goes (at that pace, or a link
// replaying to its step).
const flatOut = () => running && (fastForward || pacer.pace() === fastestPace);

function loop() {
  if (!world || !world.exists() || !running) return;
  if (flatOut()) {
    runForBudget();
    answerFrame();
    if (running) schedule(0);
    return;
  }
  if (owed === 0) owed = pacer.stepsDueAt(now());
  if (owed > 0) owed -= runForBudget(owed);
  if (!running) return;
  schedule(owed > 0 ? 0 : Math.max(1, pacer.nextSteppingTickMs() - Math.floor(now())));
}

// Answers the page's request for a picture: at once, but while the world
// steps as fast as it goes only when the picture budget allows (the runs
// between pictures ask again). A picture is composed only here, so the
// steps in between paint nothing.
function answerFrame() {
  if (!frameAsked) return;
  if (!world || !world.exists() || version === sentVersion) {
    frameAsked = false;
    post({ type: 'frame', changed: false });
    return;
  }
  if (flatOut() && !pictureBudget.due(performance.now())) return;
  frameAsked = false;
  sentVersion = version;
  const reply = { type: 'frame', changed: true, ...worldState(), history: world.coverage() };
  const start = performance.now();
  reply.picture = takePicture();
  pictureBudget.composed(start, performance.now());
  post(reply, [reply.picture]);
}

function worldState() {
  return {
    seed: world.seed(),
    cellSize: world.cellSize(),
    agents: world.agents(),
    step: world.stepCount(),
    visited: world.visited(),
    cells: world.cells(),
    running,
    replaying: world.replayEnd() >= 0,
    replayEnd: world.replayEnd(),
    fastForward,
    settings: world.stepSettings(),
  };
}

// Pictures travel to the page and back (the page returns each buffer once
// it has drawn it), so a frame copies its pixels into a buffer the worker
// already has instead of making a new one each time.
const spareBuffers = [];
const SPARE_BUFFERS_KEPT = 4;

function takePicture() {
  const view = world.picture();
  let buffer = spareBuffers.pop();
  if (!buffer || buffer.byteLength !== view.length) buffer = new ArrayBuffer(view.length);
  new Uint8Array(buffer).set(view);
  return buffer;
}

// A new world on screen (its coverage history starts afresh in the core).
function newWorld() {
  fastForward = false;
  ++version;
}

function setup({ cellSizeText, agentsText, seedText, settings }) {
  const error = core.setup(cellSizeText, agentsText, seedText, settings);
  if (error) return fail(error);
  newWorld();
}

// A run record from a file replays as the world steps, as the window's
// "open run" does; one from a link replays to its step at once, in runs
// like those of the fastest pace (the page's messages answered between
// them, so "start / stop" can end it early), and stops there.
function open({ text, source, toEnd }) {
  const error = core.openRecord(text);
  if (error)
    return fail(source === 'link' ? `This link could not be opened: ${error}` : `The run could not be opened: ${error}`);
  newWorld();
  post({ type: 'opened', source, ...worldState() });
  // A record saved right after its setup ends here.
  if (world.replayEnd() < 0) return replayDone();
  if (toEnd) {
    fastForward = true;
    setRunning(true);
  }
}

const handlers = {
  async init(message) {
    manualClock = message.manualClock ? 0 : null;
    core = await loadCore(self.createPathSystem);
    world = core.world;
    pacer = core.pacer();
    fastestPace = core.paces().max;
    post({ type: 'ready', settings: core.settings(), paces: core.paces(), recordCap: core.recordCap() });
  },
  setup(message) {
    setup(message);
  },
  open(message) {
    open(message);
  },
  run({ on }) {
    if (fastForward) return;
    setRunning(on);
  },
  // Stopping a link on its way to its step leaves the world where it got
  // to, still following the record: started again, it goes on at the pace
  // chosen, as an opened run does.
  toggleRun() {
    if (fastForward) {
      fastForward = false;
      setRunning(false);
      return;
    }
    setRunning(!running);
  },
  pace({ pace }) {
    pacer.setPace(pace);
    owed = 0;
    if (running) schedule(0);
  },
  oneStep() {
    if (world.exists() && !fastForward) stepWorld(1);
  },
  setting({ name, value }) {
    if (fastForward) return;
    const error = world.set(name, value);
    if (error) fail(error);
    ++version;
  },
  frame() {
    frameAsked = true;
  },
  pictureBack({ picture }) {
    if (spareBuffers.length < SPARE_BUFFERS_KEPT) spareBuffers.push(picture);
  },
  // The picture or the record of this very moment, for "save image",
  // "save run" and "a link to this moment".
  moment({ purpose }) {
    if (!world.exists()) return;
    const reply = { type: 'moment', purpose, seed: world.seed(), step: world.stepCount() };
    if (purpose === 'image') {
      reply.picture = takePicture();
      reply.fileName = world.imageFileName();
      post(reply, [reply.picture]);
    } else {
      reply.record = world.record();
      reply.fileName = world.recordFileName();
      post(reply);
    }
  },
  cellSizeText({ text }) {
    post({ type: 'cellSizeText', ...core.clampCellSize(text) });
  },
  advanceClock({ ms }) {
    if (manualClock === null) return;
    manualClock += ms;
    loop();
  },
};

const errorText = (error) => String(error && error.message ? error.message : error);

let queue = Promise.resolve();
export function onMessage(event) {
  const message = event.data;
  // One message at a time, in order, the first (loading the module) included.
  queue = queue.then(async () => {
    try {
      await handlers[message.type](message);
    } catch (error) {
      fail(errorText(error));
    }
    // A message may have stopped the world or changed what is shown: a
    // picture asked for earlier may be due now.
    try {
      answerFrame();
    } catch (error) {
      fail(errorText(error));
    }
  });
}
