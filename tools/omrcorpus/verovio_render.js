// Engraves a MusicXML file with Verovio: one SVG per page, breaks as encoded in the file.
// usage: node verovio_render.js input.musicxml outprefix options.json
// Prints the number of pages written.
const verovio = require("verovio");
const fs = require("fs");

const [input, prefix, optionsFile] = process.argv.slice(2);
verovio.module.onRuntimeInitialized = () => {
  const tk = new verovio.toolkit();
  const options = JSON.parse(fs.readFileSync(optionsFile, "utf8"));
  tk.setOptions(Object.assign({ breaks: "encoded", header: "none", footer: "none", adjustPageHeight: false,
                                svgViewBox: false, scale: 100 }, options));
  if (!tk.loadData(fs.readFileSync(input, "utf8"))) {
    console.error("verovio could not load " + input);
    process.exit(1);
  }
  const pages = tk.getPageCount();
  for (let p = 1; p <= pages; p++) {
    fs.writeFileSync(`${prefix}-${String(p).padStart(3, "0")}.svg`, tk.renderToSVG(p));
  }
  console.log(pages);
};
