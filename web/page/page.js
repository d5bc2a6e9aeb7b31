// The page: the window's controls and picture, wired to the world that runs
// in worker.js. Handlers only turn events into messages to the worker; the
// worker's frames come back at most once per screen refresh and are shown
// at the next one.
import { PaceTable } from './pace.js';
import { CoveragePlot, visitedText } from './coverage.js';
import { fragmentFor, recordOfFragment, decodeRecord } from './link.js';
import { replayProgressText } from './progress.js';

const $ = (id) => document.getElementById(id);
const PICTURE_SIZE = 404;

// The page's own options, as the window has them on its command line:
// ?seed=S fills the seed field, ?paused starts stopped, ?pace=P (one of the
// paces, or max), ?cell-size=K; ?manual-clock lets a test drive the time
// (pathSystem.advanceClock(ms)) instead of the clock.
const query = new URLSearchParams(location.search);

const worker = new Worker(new URL('./worker.js', import.meta.url));
const post = (message) => worker.postMessage(message);

const pictureContext = $('picture').getContext('2d');
const magnifiedContext = $('magnified').getContext('2d');
const coveragePlot = new CoveragePlot($('PB_coverage').getContext('2d'));

let ready = false;
let running = false;
let frameAsked = false;
let frameToShow = null;
let shown = null;  // the state of the picture on screen
let stepsShown = false;  // "lbl_Steps" until the first step or setup
let runRecordCap = null;  // the core's cap on a run record's size

// Messages: one line each, with a button that closes it (unless it is a
// notice that goes by itself); a newer message from the same source
// replaces the older one.
function showMessage(text, source = 'error', closable = true) {
  const box = $('messages');
  let line = box.querySelector(`[data-source="${source}"]`);
  if (!line) {
    line = document.createElement('div');
    line.className = 'message';
    line.dataset.source = source;
    const words = document.createElement('span');
    line.append(words);
    if (closable) {
      const close = document.createElement('button');
      close.type = 'button';
      close.textContent = 'OK';
      close.addEventListener('click', () => line.remove());
      line.append(close);
    }
    box.append(line);
  }
  line.firstChild.textContent = text;
}
function clearMessage(source) {
  $('messages').querySelector(`[data-source="${source}"]`)?.remove();
}

// The settings' ranges, defaults and help, from the core's table (each
// row: name, min, max, default, help, and for a choice its names and
// values). Each control of a setting names its row (data-setting); the
// selection's radio buttons hold the names of its choices. A control that
// names no row of the table, or a choice without its button, is a fault of
// the page: it says so.
let settingsByName = new Map();
const settingControls = () => [...document.querySelectorAll('[data-setting]')];
const rangeControls = () => [...document.querySelectorAll('input[type=range][data-setting]')];
function checkSettingControls(settings) {
  const faults = [];
  for (const control of settingControls()) {
    const setting = settingsByName.get(control.dataset.setting);
    if (!setting) faults.push(`${control.id} shows "${control.dataset.setting}", a setting the core does not have`);
    else if (control.type === 'radio' && !setting.choices?.some((choice) => choice.name === control.value))
      faults.push(`${control.id} stands for "${control.value}", not a ${setting.title} of the core`);
  }
  for (const setting of settings.filter((s) => s.reach === 'step')) {
    const controls = settingControls().filter((c) => c.dataset.setting === setting.name);
    if (controls.length === 0) faults.push(`the page has no control for the ${setting.title}`);
    for (const choice of setting.choices ?? [])
      if (!controls.some((c) => c.value === choice.name)) faults.push(`the page has no button for ${setting.name} ${choice.name}`);
  }
  for (const fault of faults) {
    console.error(`path system page: ${fault}`);
    showMessage(`This page does not fit its core: ${fault}.`, 'controls');
  }
}
function applySettingsTable(settings) {
  settingsByName = new Map(settings.map((s) => [s.name, s]));
  checkSettingControls(settings);
  const setting = (name) => settingsByName.get(name);
  for (const input of rangeControls()) {
    const row = setting(input.dataset.setting);
    if (!row) continue;
    input.min = row.min;
    input.max = row.max;
    input.value = row.default;
    input.closest('.threshold').title = row.help;
  }
  $('Edit_size').value = query.get('cell-size') ?? String(setting('cell_size').default);
  $('Edit_size').closest('label').title = setting('cell_size').help;
  $('Edit_anzAg').value = String(setting('agents').default);
  $('Edit_anzAg').closest('label').title = setting('agents').help;
  $('Edit_seed').closest('label').title = setting('seed').help;
  const selection = setting('selection');
  $('RadioGroup1').title = selection.help;
  showSelection(selection.choices.find((choice) => choice.value === selection.default).name);
  showRangeValues();
}

// The pace control from the core's list of paces; ?pace= as the window's
// --pace takes it (another text: the default).
let paceTable = null;
function applyPaceTable(paces) {
  paceTable = new PaceTable(paces);
  const asked = query.has('pace') ? paceTable.parse(query.get('pace')) : null;
  const startPace = asked ?? paceTable.defaultPace;
  const control = $('SB_pace');
  control.max = String(paceTable.positions - 1);
  control.value = String(paceTable.positionOf(startPace));
  $('Lbl_pace').textContent = paceTable.caption(startPace);
  control.closest('.row').title = `Pace in steps per second, from ${paceTable.paces[0]} to ` +
    `${paceTable.paces.at(-2)} (${paceTable.defaultPace} by default); at the right end ` +
    `${paceTable.captions.at(-1)}, the screen refreshed at most once a refresh.`;
  if (startPace !== paceTable.defaultPace) post({ type: 'pace', pace: startPace });
}

const degrees = (value) => `${value} Grad`;
// Writes a label only when its text changes: each write lays the page out
// and paints it again, and a frame at "as fast as it goes" changes little
// but the step count.
function showText(id, text) {
  const element = $(id);
  if (element.textContent !== text) element.textContent = text;
}

// Each slider's value in the output of its label, in degrees as the
// window shows them ("157 Grad") for a setting whose unit is degrees.
function showRangeValues() {
  for (const control of rangeControls()) {
    const output = control.labels[0]?.querySelector('output');
    if (!output) continue;
    const unit = settingsByName.get(control.dataset.setting)?.unit;
    showText(output.id, unit === 'degrees' ? degrees(control.value) : control.value);
  }
}
const selectionButtons = () => [...document.querySelectorAll('input[type=radio][data-setting=selection]')];
function showSelection(name) {
  const button = selectionButtons().find((b) => b.value === name);
  if (button) button.checked = true;
}

// The settings of the next step as the controls show them, by name.
function stepSettings() {
  const shown = {};
  for (const control of settingControls())
    if (control.type === 'range') shown[control.dataset.setting] = Number(control.value);
    else if (control.checked) shown[control.dataset.setting] = control.value;
  return shown;
}

function setup() {
  post({
    type: 'setup',
    cellSizeText: $('Edit_size').value,
    agentsText: $('Edit_anzAg').value,
    seedText: $('Edit_seed').value.trim(),
    settings: stepSettings(),
  });
}

// The picture at the largest whole number of device pixels per picture
// pixel that fits the space given (at least one), so every pixel is a
// crisp square.
function fitPicture(canvas, width, height) {
  const ratio = window.devicePixelRatio || 1;
  const border = canvas.id === 'picture' ? 4 : 0;
  const zoom = Math.max(1, Math.floor((Math.min(width, height) - border) * ratio / PICTURE_SIZE));
  const size = (PICTURE_SIZE * zoom) / ratio;
  canvas.style.width = `${size}px`;
  canvas.style.height = `${size}px`;
  canvas.dataset.zoom = String(zoom);
}
function layout() {
  // The picture takes the space of its column above the legend.
  const area = $('picture_area');
  fitPicture($('picture'), area.clientWidth, area.clientHeight - $('Lbl_legend').offsetHeight - 6);
  if (!$('MagnifiedView').hidden) fitPicture($('magnified'), window.innerWidth - 16, window.innerHeight - 16);
}

// While a link replays to its step: how far, and the speed since it began.
let replayStart = null;
function showReplayProgress(frame) {
  if (!frame.fastForward) {
    replayStart = null;
    return clearMessage('replay');
  }
  const now = performance.now();
  if (replayStart === null) replayStart = { step: frame.step, time: now };
  const seconds = (now - replayStart.time) / 1000;
  const rate = seconds >= 0.5 ? (frame.step - replayStart.step) / seconds : 0;
  showMessage(replayProgressText(frame.step, frame.replayEnd, rate), 'replay', false);
}

function showFrame(frame) {
  const image = new ImageData(new Uint8ClampedArray(frame.picture), PICTURE_SIZE, PICTURE_SIZE);
  pictureContext.putImageData(image, 0, 0);
  if (!$('MagnifiedView').hidden) magnifiedContext.putImageData(image, 0, 0);
  $('picture').dataset.step = String(frame.step);
  $('picture').dataset.seed = frame.seed;
  if (frame.step > 0) stepsShown = true;
  showText('lbl_Steps', stepsShown ? String(frame.step) : 'lbl_Steps');
  showText('Lbl_seed', `seed ${frame.seed}`);
  showText('Lbl_visited', visitedText(frame.visited, frame.cells));
  coveragePlot.show(frame.history);
  // The canvas holds its own copy now: the buffer goes back for the next frame.
  worker.postMessage({ type: 'pictureBack', picture: frame.picture }, [frame.picture]);
  running = frame.running;
  showText('Lbl_state', frame.replaying && running ? 'replaying' : running ? 'running' : 'stopped');
  showReplayProgress(frame);
  // The controls show the settings of the next step (a replay moves them).
  for (const control of settingControls()) {
    const value = frame.settings[control.dataset.setting];
    if (control.type === 'range' && Number(control.value) !== value) control.value = value;
    else if (control.type === 'radio' && control.checked !== (control.value === value)) control.checked = control.value === value;
  }
  showRangeValues();
  shown = frame;
}

function screenRefresh() {
  if (frameToShow) {
    showFrame(frameToShow);
    frameToShow = null;
  }
  if (ready && !frameAsked) {
    frameAsked = true;
    post({ type: 'frame' });
  }
  requestAnimationFrame(screenRefresh);
}

function download(blob, fileName) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function savePicture(moment) {
  const canvas = document.createElement('canvas');
  canvas.width = PICTURE_SIZE;
  canvas.height = PICTURE_SIZE;
  canvas.getContext('2d').putImageData(
    new ImageData(new Uint8ClampedArray(moment.picture), PICTURE_SIZE, PICTURE_SIZE), 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) return showMessage('The image could not be saved: the browser made no PNG.');
  download(blob, moment.fileName);
}

function linkToMoment(moment) {
  // The page's address without its own options (?seed=, ?paused, ...):
  // the record says all.
  const link = location.origin + location.pathname + fragmentFor(moment.record);
  history.replaceState(null, '', link);
  const field = $('Edit_link');
  field.value = link;
  field.hidden = false;
  field.select();
  navigator.clipboard?.writeText(link).catch(() => {});
}

// A link opened in this page: "#run=..." replays the run to its step and
// stops there. Anything else after "#" is not ours and is left alone.
function openFragment() {
  const encoded = recordOfFragment(location.hash);
  if (encoded === null || encoded === '') return false;
  let text;
  try {
    text = decodeRecord(encoded);
  } catch (error) {
    showMessage(`This link could not be opened: ${error.message}`, 'link');
    return false;
  }
  clearMessage('link');
  post({ type: 'open', text, source: 'link', toEnd: true });
  return true;
}

// Until the world's module has loaded, the controls wait.
const waitingControls = [...document.querySelectorAll('#controls button, #controls input')].filter((c) => !c.disabled);
for (const control of waitingControls) control.disabled = true;

const handlers = {
  ready({ settings, paces, recordCap }) {
    applySettingsTable(settings);
    applyPaceTable(paces);
    runRecordCap = recordCap;
    ready = true;
    for (const control of waitingControls) control.disabled = false;
    // The page's own world first, so a link that cannot be opened leaves
    // a page that works.
    setup();
    if (!query.has('paused')) post({ type: 'run', on: true });
    openFragment();
    layout();
  },
  frame(frame) {
    frameAsked = false;
    if (frame.changed) frameToShow = frame;
  },
  error({ message }) {
    showMessage(message);
  },
  opened(state) {
    $('Edit_size').value = String(state.cellSize);
    $('Edit_anzAg').value = String(state.agents);
    stepsShown = true;
  },
  moment(moment) {
    if (moment.purpose === 'image') savePicture(moment);
    else if (moment.purpose === 'record') download(new Blob([moment.record], { type: 'text/plain' }), moment.fileName);
    else if (moment.purpose === 'link') linkToMoment(moment);
  },
  cellSizeText({ text, error }) {
    if (error) return showMessage(error, 'cell-size');
    clearMessage('cell-size');
    if (text !== $('Edit_size').value) $('Edit_size').value = text;
  },
};

worker.onmessage = (event) => handlers[event.data.type]?.(event.data);
worker.onerror = (event) => showMessage(`The world stopped working: ${event.message}`);

$('B_setup').addEventListener('click', () => {
  stepsShown = true;
  setup();
});
$('B_stop').addEventListener('click', () => post({ type: 'toggleRun' }));
$('B_oneStep').addEventListener('click', () => post({ type: 'oneStep' }));
$('Edit_size').addEventListener('input', () => post({ type: 'cellSizeText', text: $('Edit_size').value }));
for (const control of settingControls()) {
  if (control.type === 'range') {
    control.addEventListener('input', () => {
      showRangeValues();
      post({ type: 'setting', name: control.dataset.setting, value: Number(control.value) });
    });
  } else {
    control.addEventListener('change', () => post({ type: 'setting', name: control.dataset.setting, value: control.value }));
  }
}
$('SB_pace').addEventListener('input', () => {
  const pace = paceTable.paceAt(Number($('SB_pace').value));
  $('Lbl_pace').textContent = paceTable.caption(pace);
  post({ type: 'pace', pace });
});
if (query.has('seed')) $('Edit_seed').value = query.get('seed');
$('B_saveImage').addEventListener('click', () => post({ type: 'moment', purpose: 'image' }));
$('B_saveRun').addEventListener('click', () => post({ type: 'moment', purpose: 'record' }));
$('B_link').addEventListener('click', () => post({ type: 'moment', purpose: 'link' }));
$('B_openRun').addEventListener('click', () => $('open_file').click());
$('open_file').addEventListener('change', async () => {
  const file = $('open_file').files[0];
  $('open_file').value = '';
  if (!file) return;
  // A file past the core's cap is refused before it is read.
  if (runRecordCap && file.size > runRecordCap.maxBytes)
    return showMessage(`The run could not be opened: ${file.name}: ${runRecordCap.tooLarge} ` +
      `(${file.size.toLocaleString('en-US')} bytes; at most ${runRecordCap.text})`);
  let text;
  try {
    text = await file.text();
  } catch (error) {
    return showMessage(`The run could not be opened: ${file.name}: ${error.message}`);
  }
  post({ type: 'open', text, name: file.name, source: 'file', toEnd: false });
});
window.addEventListener('hashchange', openFragment);

function openView() {
  $('MagnifiedView').hidden = false;
  layout();
  if (shown) magnifiedContext.drawImage($('picture'), 0, 0);
  $('B_closeView').focus();
}
function closeView() {
  $('MagnifiedView').hidden = true;
}
$('B_view').addEventListener('click', openView);
$('picture').addEventListener('dblclick', openView);
$('B_closeView').addEventListener('click', closeView);
$('MagnifiedView').addEventListener('dblclick', closeView);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && !$('MagnifiedView').hidden) closeView();
});
new ResizeObserver(layout).observe($('picture_area'));
window.addEventListener('resize', layout);

// For tests and for the curious: the time, when the page was opened with
// ?manual-clock, moves only when told.
window.pathSystem = {
  advanceClock: (ms) => post({ type: 'advanceClock', ms }),
  shown: () => shown && { step: shown.step, seed: shown.seed, running: shown.running },
};

post({ type: 'init', manualClock: query.has('manual-clock') });
requestAnimationFrame(screenRefresh);
