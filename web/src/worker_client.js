// The page's side of the computing worker: ask(message) sends one request
// and resolves with its reply, or rejects with the worker's error; a long
// request's progress (0 to 1) goes to `onProgress`.
export function startWorker(onFailure) {
  const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  const pending = new Map();
  let nextId = 1;
  worker.onerror = (event) => {
    onFailure(`the computing worker did not start: ${event.message ?? 'this browser lacks module workers or WebAssembly'}`);
  };
  worker.onmessage = ({ data }) => {
    const request = pending.get(data.id);
    if (!request) return;
    if (data.progress !== undefined) {
      request.onProgress(data.progress);
      return;
    }
    pending.delete(data.id);
    if (data.error !== undefined && data.results === undefined) {
      const error = new Error(data.error);
      error.name = data.errorName ?? 'Error';
      request.reject(error);
    } else {
      request.resolve(data);
    }
  };
  return function ask(message, { transfer = [], onProgress = () => {} } = {}) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, onProgress });
      worker.postMessage({ id, ...message }, transfer);
    });
  };
}
