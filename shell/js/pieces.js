// Long loops over tens of megabytes (a backup's bytes, its text) run in pieces with a
// pause between them, so that the page goes on drawing and answering meanwhile.

// Back to the event loop: what is due (a frame, an input, a message) runs first. A
// message of a channel of its own, not a timer: timers chained like this are held back
// to one every few milliseconds, and a frame came less often between them.
export function pause() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// step(from, to) over [0, total) in ranges of `size` (a few hundredths of a second of
// work), with a pause between two ranges; nothing waits when everything fits in one.
export async function inPieces(total, step, size = 4 << 20) {
  for (let from = 0; from < total; from += size) {
    if (from > 0) await pause();
    step(from, Math.min(total, from + size));
  }
}
