// The page's own files made small, in place, by real minifiers (packaging/web/minify's lock
// pins them): the script by terser, which keeps its top-level names (the program reads
// Module, and a short global of the page's would be the program's own minified one), the
// style by csso, the page by html-minifier-terser, without its comments and white space
// between its elements, its attributes as written but put in one order (which packs better).
//   NODE_PATH=MODULES node minify.js FILE...
'use strict';
var fs = require('fs');
var terser = require('terser');
var csso = require('csso');
var html = require('html-minifier-terser');

function minified(name, text) {
  if (name.endsWith('.js')) {
    return terser.minify(text, { compress: { passes: 3 } })
      .then(function (made) { return made.code; });
  }
  if (name.endsWith('.css')) return Promise.resolve(csso.minify(text).css);
  if (name.endsWith('.html')) {
    return Promise.resolve(html.minify(text, { collapseWhitespace: true, removeComments: true, sortAttributes: true,
                                               sortClassName: true }));
  }
  return Promise.reject(new Error(name + ': no minifier for it'));
}

process.argv.slice(2).reduce(function (done, name) {
  return done.then(function () { return minified(name, fs.readFileSync(name, 'utf8')); })
    .then(function (text) {
      fs.writeFileSync(name + '.part', text);
      fs.renameSync(name + '.part', name);
    });
}, Promise.resolve()).catch(function (error) {
  console.error('minify.js: ' + error.message);
  process.exit(1);
});
