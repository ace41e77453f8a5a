// The program reads ../color_mesh.vert, ../color_mesh.frag and ../models/*.obj from its
// working directory, /kestrola/run, as on the desktop. They are fetched from beside the
// page into /kestrola (library.js keeps them). A file the server lacks stays missing, for
// the program to report.
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  var files = [@KESTROLA_ASSETS_JS@];  // the build's list of them
  files.forEach(function (name) {
    addRunDependency('kestrola ' + name);
    fetch(name, { cache: 'no-cache' })
      .then(function (response) {
        if (!response.ok) throw new Error(name + ': ' + response.status);
        return response.arrayBuffer();
      })
      .then(function (data) { kestrolaFiles['/kestrola/' + name] = new Uint8Array(data); })
      .catch(function () {})
      .then(function () { removeRunDependency('kestrola ' + name); });
  });
});

// With Asyncify, main returns to its caller at its first wait for a frame, so the runtime
// would never learn that the frame loop ended. main is started here instead, and when it
// returns at last its exit status ends the runtime: Module.onExit then tells the page.
Module['noInitialRun'] = true;
Module['onRuntimeInitialized'] = function () {
  Module['kestrolaRunning'] = true;
  if (Module['kestrolaStarted']) Module['kestrolaStarted']();
  Promise.resolve(ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }))
    .then(function (status) { endRuntime(status); })
    .catch(function (error) {
      // The runtime's end unwinds by throwing ExitStatus: the normal way out, not an error.
      if (!error || error.name !== 'ExitStatus') throw error;
    });
};
// The runtime's own end: exit in emscripten 3.1.6, exitJS from 3.1.7x on (where exit is
// no longer a JavaScript function).
function endRuntime(status) {
  if (typeof exitJS == 'function') exitJS(status);
  else exit(status);
}

// The page sizes the framebuffer (index.html): the canvas's pixels, then the window's and
// the framebuffer's size events, as GLFW gives them on the desktop. Past GLFW's own
// resizing, which follows only the screen's size in full screen in 3.1.6, and in 3.1.6x
// the canvas's CSS size. The window is as large as its framebuffer: 3.1.6x's GLFW reports
// framebufferWidth, 3.1.6's width.
// The first size is always told (Module.framebufferSize, the last told): 3.1.6x's GLFW may
// have sized the canvas before the program's handler was there to hear it.
Module['setFramebufferSize'] = function (width, height) {
  var canvas = Module['canvas'], window = GLFW.active, told = Module['framebufferSize'];
  if (!window || (told && told[0] === width && told[1] === height && canvas.width === width &&
                  canvas.height === height)) return;
  Module['framebufferSize'] = [width, height];
  canvas.width = width;
  canvas.height = height;
  window.width = window.framebufferWidth = width;
  window.height = window.framebufferHeight = height;
  GLFW.onWindowSizeChanged();
  GLFW.onFramebufferSizeChanged();
};
