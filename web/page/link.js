// "A link to this moment": the run record in the URL's fragment, readable
// and short. The record's text goes in as it is, but for three marks:
// a space is "_", a line break "~", and every other character outside
// letters, digits, "-" and "." is percent-encoded (so "_", "~" and "%" of
// the text itself are too). The record's own reader judges what comes out.

const FRAGMENT_KEY = 'run=';

export function encodeRecord(text) {
  const lines = text.replace(/\r\n?/g, '\n').replace(/\n+$/, '');
  let out = '';
  for (const ch of lines) {
    if (ch === ' ') out += '_';
    else if (ch === '\n') out += '~';
    else if (/^[A-Za-z0-9.-]$/.test(ch)) out += ch;
    else
      out += Array.from(new TextEncoder().encode(ch), (b) => '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');
  }
  return out;
}

// The record's text, or throws an Error whose message says what is wrong
// with the link.
export function decodeRecord(encoded) {
  if (!/^[A-Za-z0-9._~%-]*$/.test(encoded))
    throw new Error('the link holds characters that no run record link has');
  const text = encoded.replace(/_/g, ' ').replace(/~/g, '\n');
  let decoded;
  try {
    decoded = decodeURIComponent(text);
  } catch {
    throw new Error('the link holds a broken %-escape');
  }
  return decoded + '\n';
}

export function fragmentFor(recordText) {
  return '#' + FRAGMENT_KEY + encodeRecord(recordText);
}

// The encoded record of a fragment ("#run=..."), "" when there is none, or
// null when the fragment is something else.
export function recordOfFragment(hash) {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  if (fragment === '') return '';
  if (!fragment.startsWith(FRAGMENT_KEY)) return null;
  return fragment.slice(FRAGMENT_KEY.length);
}
