import { launch } from './harness.mjs';
const app = await launch({ args: ['/tmp/infodbg/a.jpg'] });
try {
  await new Promise((r) => setTimeout(r, 3000));
  console.log(await app.exec(`
    const c = document.querySelector('canvas.histogram-canvas');
    const out = { canvas: !!c, rIC: typeof requestIdleCallback, offscreen: typeof OffscreenCanvas, img: !!document.querySelector('.main-image') };
    if (c) { const d = c.getContext('2d').getImageData(0,0,200,40).data; let n=0, a=0; for (let i=0;i<d.length;i+=4){ if(d[i]+d[i+1]+d[i+2]) n++; if (d[i+3]) a++; } out.nonBlack=n; out.alpha=a; out.sample=[...d.slice(0,8)]; out.mid=[...d.slice((20*200+100)*4,(20*200+100)*4+4)]; }
    return out;`));
} finally { await app.close(); }
