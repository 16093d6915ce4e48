// The indicators' results as the page's worker makes them over the bars it
// holds: each job's values, written range and label, or why it failed. The
// values are copied into a buffer handed back by recycle() when one fits:
// a copy into memory in use costs a fraction of one into fresh memory,
// every page of which is faulted in on the way (40 MB at 10,000,000 bars).
export class Computing {
  #qx;
  #spare = [];

  constructor(qx) {
    this.#qx = qx;
  }

  // The values buffers of results that nothing shows any more.
  recycle(buffers) {
    this.#spare = buffers;
  }

  compute(prepared, jobs) {
    const qx = this.#qx;
    return jobs.map((job) => {
      let label;
      try {
        label = qx.label(job.name, job.params, job.options);
        const into = this.#spareValues(prepared.count);
        return { ...qx.compute(job.name, prepared, job.params, { ...job.options, into }), label };
      } catch (error) {
        return { error: error.message, refused: error.name === 'RefusalError', label };
      }
    });
  }

  #spareValues(count) {
    const k = this.#spare.findIndex((buffer) => buffer.byteLength === count * 4);
    return k < 0 ? undefined : new Float32Array(this.#spare.splice(k, 1)[0]);
  }
}
