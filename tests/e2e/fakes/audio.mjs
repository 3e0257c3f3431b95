// Generated audio for tests: real files the web engine decodes, with no recording kept in the tree.
//
//   writeFileSync(file, toneWav(40));                                      // stereo, 44.1 kHz
//   toneWav(8, { rate: 8000, channels: 1 });                               // small, for streams

/**
 * A WAV file of a 440 Hz sine tone `seconds` long: 16-bit PCM, the same sample on every channel
 * (stereo at 44.1 kHz is 176,400 bytes a second). `amplitude` is the peak, of 32,767.
 */
export function toneWav(seconds, { rate = 44100, channels = 2, amplitude = 3000 } = {}) {
  const frames = Math.round(seconds * rate);
  const frameBytes = 2 * channels;
  const data = Buffer.alloc(frames * frameBytes);
  for (let i = 0; i < frames; i++) {
    const sample = Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * amplitude);
    for (let c = 0; c < channels; c++) data.writeInt16LE(sample, i * frameBytes + c * 2);
  }
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(channels, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * frameBytes, 28);
  head.writeUInt16LE(frameBytes, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}
