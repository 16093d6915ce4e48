// Made-up daily bars for timing: a random walk from a fixed seed.
export function syntheticBars(count) {
  const open = new Float32Array(count);
  const high = new Float32Array(count);
  const low = new Float32Array(count);
  const close = new Float32Array(count);
  const volume = new Float32Array(count);
  let seed = 20160104;
  const random = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 4294967296;
  };
  let price = 50;
  for (let i = 0; i < count; ++i) {
    const o = price;
    price = Math.max(1, price * (1 + (random() - 0.5) * 0.04));
    open[i] = o;
    close[i] = price;
    high[i] = Math.max(o, price) * (1 + random() * 0.01);
    low[i] = Math.min(o, price) * (1 - random() * 0.01);
    volume[i] = Math.round(500000 + random() * 1500000);
  }
  return { open, high, low, close, volume };
}
