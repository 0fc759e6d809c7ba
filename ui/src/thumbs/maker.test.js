import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const request = vi.fn(async () => new Blob(['thumbnail'], { type: 'image/jpeg' }));
vi.mock('../media/workerClient.js', () => ({ workerClient: () => request }));

const { makeThumbnail } = await import('./maker.js');

const withWorkerCanvas = () => {
  vi.stubGlobal('Worker', function Worker() {});
  vi.stubGlobal('OffscreenCanvas', function OffscreenCanvas() {});
  vi.stubGlobal('createImageBitmap', async () => ({}));
};

beforeEach(() => request.mockClear());
afterEach(() => vi.unstubAllGlobals());

describe('where a thumbnail is made', () => {
  it('bytes that fill their buffer are handed over to the worker, not copied', async () => {
    withWorkerCanvas();
    const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0]);
    await makeThumbnail(bytes);
    expect(request).toHaveBeenCalledWith({ picture: bytes }, [bytes.buffer]);
  });

  it('bytes that are part of a larger buffer go as a copy, leaving the buffer alone', async () => {
    withWorkerCanvas();
    const file = new Uint8Array([1, 2, 0xff, 0xd8, 0xff, 9]);
    const part = file.subarray(2, 5);
    await makeThumbnail(part);
    const [[{ picture }, transfer]] = request.mock.calls;
    expect([...picture]).toEqual([0xff, 0xd8, 0xff]);
    expect(transfer).toEqual([picture.buffer]);
    expect(transfer[0]).not.toBe(file.buffer);
  });

  it('a Blob goes to the worker as it is', async () => {
    withWorkerCanvas();
    const picture = new Blob(['jpeg'], { type: 'image/jpeg' });
    await makeThumbnail(picture);
    expect(request).toHaveBeenCalledWith({ picture });
  });

  it('a picture is drawn on the page when the web view has no worker canvas', async () => {
    const picture = new Uint8Array([1, 2, 3]);
    // A page image that fails to decode shows which path was taken.
    vi.stubGlobal('Image', class {
      set src(url) {
        setTimeout(() => this.onerror(new Event('error')), 0);
      }
    });
    await expect(makeThumbnail(picture)).rejects.toThrow('Could not load image');
    expect(request).not.toHaveBeenCalled();
  });
});
