// The pace control of the page. The pace itself (which ticks step, how many
// late ticks are made up for) is the core's pacer, the window's (Pacer of
// the module, run by the worker); this only shows the core's list of paces.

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
