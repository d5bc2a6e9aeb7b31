// The page's Web Worker. The core's module is a classic script (one file,
// the WebAssembly inside), loaded here; the rest of the worker is a module
// of its own (world_runner.js). Messages that come while it loads wait.
importScripts('path-system-core.js');

const early = [];
self.onmessage = (event) => early.push(event);
import('./world_runner.js').then(({ onMessage }) => {
  self.onmessage = onMessage;
  for (const event of early.splice(0)) onMessage(event);
}, (error) => self.postMessage({ type: 'error', message: `The page could not start its world: ${error}` }));
