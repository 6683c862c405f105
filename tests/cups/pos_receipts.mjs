// Receipts as point-of-sale software encodes them, with three libraries from
// the npm registry, sent to a printer on 127.0.0.1:PORT one connection each,
// waiting for the printer to close each one. Usage: node pos_receipts.mjs MODULES PORT
import { createRequire } from 'node:module';
import net from 'node:net';

const [modules, port] = process.argv.slice(2);
const require = createRequire(modules + '/');
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const receiptline = require('receiptline');
const { ThermalPrinter, PrinterTypes, CharacterSet } = require('node-thermal-printer');
const { PNG } = require(require.resolve('pngjs', { paths: [require.resolve('node-thermal-printer')] }));

// A 64 x 64 logo: a black frame around a black disc, as RGBA.
function logo(data = new Uint8ClampedArray(64 * 64 * 4)) {
  const size = 64;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const edge = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
      const disc = (x - 31.5) ** 2 + (y - 31.5) ** 2 < 18 ** 2;
      const v = edge || disc ? 0 : 255, i = (y * size + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = v;
      data[i + 3] = 255;
    }
  }
  return { width: size, height: size, data };
}

const encoded = new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 48, imageMode: 'raster' })
  .initialize()
  .codepage('cp858')
  .align('center').image(logo(), 64, 64, 'threshold').newline()
  .bold(true).line('Café Zürich').bold(false)
  .align('left')
  .line('Plain text')
  .underline(true).line('Underlined').underline(false)
  .italic(true).line('Italic').italic(false)
  .invert(true).line('Inverted').invert(false)
  .size(2, 2).line('Big 2x2').size(1, 1)
  .align('right').line('Total € 12,50')
  .align('center')
  .barcode('CODE-128-4711', 'code128', 60)
  .newline()
  .barcode('4006381333931', 'ean13', 60)
  .newline()
  .qrcode('https://example.invalid/receipt/42', 1, 4, 'm')
  .newline()
  .cut()
  .encode();

const line = receiptline.transform(
  '^^Sale^^\n' +
  'Crème brûlée | € 4,20\n' +
  '|Thank you|\n' +
  '{code:RL-0042; option:code128,2,72,hri}\n' +
  '{code:4006381333931; option:ean,2,72,hri}\n' +
  '{code:receiptline 42; option:qrcode,4,l}\n',
  { cpl: 48, encoding: 'cp858', command: 'escpos', cutting: true });

// node-thermal-printer takes its logo as a PNG; its buffer is read without
// its own connection, which this sends like the others.
const thermal = new ThermalPrinter({
  type: PrinterTypes.EPSON, interface: 'tcp://127.0.0.1:' + port, characterSet: CharacterSet.PC858_EURO, width: 48,
});
const png = new PNG({ width: 64, height: 64 });
logo(png.data);
thermal.alignCenter();
await thermal.printImageBuffer(PNG.sync.write(png));
thermal.bold(true); thermal.println('Café Zürich'); thermal.bold(false);
thermal.alignLeft();
thermal.underlineThick(true); thermal.println('Thick underline'); thermal.underlineThick(false);
thermal.invert(true); thermal.println('Inverted'); thermal.invert(false);
thermal.setTypeFontB(); thermal.println('Font B'); thermal.setTypeFontA();
thermal.setTextSize(1, 1); thermal.println('Big 2x2'); thermal.setTextNormal();
thermal.alignRight(); thermal.println('Total € 9,90');
thermal.alignCenter();
thermal.code128('NTP-4711', { width: 'LARGE', height: 80, text: 2 });
thermal.printBarcode('400638133393', 67, { hriPos: 2, width: 3, height: 80 });
thermal.printQR('https://example.invalid/ntp/7', { cellSize: 4, correction: 'M', model: 2 });
thermal.cut();

function send(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => socket.end(bytes));
    socket.on('data', () => {});
    socket.on('close', resolve);
    socket.on('error', reject);
  });
}

await send(Buffer.from(encoded));
await send(Buffer.from(line, 'binary'));
await send(thermal.getBuffer());
