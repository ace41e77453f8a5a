var consoleBox = document.getElementById('console');
var consoleFold = document.getElementById('console-box');
// Each line an element of its own: a screen reader hears each once, as its text, not the
// whole text again. The newest line is the one in view.
function show(line) {
  var said = document.createElement('div');
  said.textContent = line;
  consoleBox.appendChild(said);
  consoleBox.scrollTop = consoleBox.scrollHeight;
}
consoleFold.addEventListener('toggle', function () { consoleBox.scrollTop = consoleBox.scrollHeight; });

// The page's states, as classes of the body: loading until the program runs, then
// running; no-program where it cannot run.
var running = false;
document.body.classList.add('loading');

// Covered by the panel, or never drawn, the scene leaves the Tab order and the
// accessibility tree (its description is hidden already, and read only as its own).
function hideScene() {
  var canvas = document.getElementById('canvas');
  canvas.setAttribute('inert', '');
  canvas.setAttribute('aria-hidden', 'true');  // and out of both where inert is unknown
  canvas.tabIndex = -1;
}
// The panel over the canvas: why the program is not running, and a new start where one can help.
// The controls have nothing left to do: they let go of any key they hold and are disabled.
var endControls = [];
function ended(text, offerAgain, showConsole) {
  endControls.forEach(function (end) { end(); });
  hideScene();
  hint('');
  document.getElementById('ended-text').textContent = text;
  if (showConsole) consoleFold.open = true;
  document.getElementById('ended').style.display = 'flex';
  var again = document.getElementById('again');
  again.style.display = offerAgain === false ? 'none' : '';
  if (offerAgain !== false) again.focus();
}
document.getElementById('again').addEventListener('click', function () { location.reload(); });
// Space would scroll the page; the program has it instead.
window.addEventListener('keydown', function (event) {
  if (event.keyCode === 32 && event.target === Module.canvas) event.preventDefault();
});

// A key that nothing takes is not lost in silence: beside the scene, the page says how to
// give the scene the keys (or that it is still loading). Space then scrolls nothing.
var keysHint = document.getElementById('keys-hint');
function hint(text) {
  if (keysHint.textContent !== text) keysHint.textContent = text;
}
function untaken(event) {
  var presser = event.target.closest && event.target.closest('button, summary, a[href], input, select, textarea');
  if (presser && (event.keyCode === 13 || event.keyCode === 32)) return;  // it presses that
  if (document.getElementById('canvas').hasAttribute('inert')) return;  // no scene to give them to
  if (event.keyCode === 32) event.preventDefault();
  hint(running ? 'The keys go to the scene while it has the focus: click or tap it, or Tab to it.'
               : 'Kestrola is still loading: its keys act once it runs.');
}

// GLFW's key codes name places on a US keyboard, and the desktop program takes keys by
// their place. The browser's GLFW reads keyCode, which follows the letter printed on the
// key, so a real key's keyCode is made the one its place (code) has on a US keyboard:
// on AZERTY the key marked Q orbits, as on the desktop. Runs before GLFW's own listeners.
var usKeyCodes = { Space: 32, Escape: 27, Enter: 13, Tab: 9, Backspace: 8, Minus: 189, Equal: 187,
                   BracketLeft: 219, BracketRight: 221, Backslash: 220, Semicolon: 186, Quote: 222,
                   Backquote: 192, Comma: 188, Period: 190, Slash: 191, IntlBackslash: 226 };
// Counted inside a function: the program's minified script declares one- and two-letter
// names at the top level, which would take a global of the page's such as a loop's d.
(function () {
  for (var code = 65; code <= 90; code++) usKeyCodes['Key' + String.fromCharCode(code)] = code;
  for (var digit = 0; digit <= 9; digit++) usKeyCodes['Digit' + digit] = 48 + digit;
})();
function withKeyCode(event, keyCode) {
  Object.defineProperty(event, 'keyCode', { get: function () { return keyCode; } });
  Object.defineProperty(event, 'which', { get: function () { return keyCode; } });
  return event;
}
// The program's keys reach its GLFW only while the scene has the focus, so that a letter
// typed elsewhere (a screen reader's, a voice command's) does nothing unasked. Tab moves
// the focus and never reaches the program; Enter or Space on a focused control press that
// control alone, once as its key-down comes (its click, below), and not the browser's own
// way, which not every engine keeps once the event stops here. A key's release reaches the
// program when, and only when, its press did, wherever the focus has gone meanwhile.
var keysDown = {};
['keydown', 'keyup'].forEach(function (type) {
  window.addEventListener(type, function (event) {
    var keyCode = usKeyCodes[event.code];
    if (keyCode !== undefined && keyCode !== event.keyCode) withKeyCode(event, keyCode);
    var control = event.target.closest && event.target.closest('#controls button');
    var toScene = type === 'keydown' ? running && event.target === Module.canvas : keysDown[event.keyCode] === true;
    if (control && (event.keyCode === 13 || event.keyCode === 32)) {
      event.stopImmediatePropagation();
      event.preventDefault();
      if (type === 'keydown' && !event.repeat) control.click();
    } else if (event.keyCode === 9 || !toScene) {
      event.stopImmediatePropagation();
      if (type === 'keydown' && programKeys[event.keyCode]) untaken(event);
    } else if (type === 'keydown') {
      keysDown[event.keyCode] = true;
      hint('');  // the scene has the keys (where its focus event has not come, in a window not yet active)
      if (!event.repeat) feedback(event.keyCode);
    } else {
      delete keysDown[event.keyCode];
    }
  }, true);
});

// The controls give the program the events a keyboard would: the program's GLFW reads
// keyCode from key events on window. Pressed by a pointer, they are held while it is
// down and repeat as a held key does. A click with no pointer behind it (Enter or Space
// on a focused control, a screen reader, switch access, voice control) is a tap: the
// key's press and then its release.
// A held control's repeats are marked as a held key's are. Before the program runs they
// have nothing to press, and say so.
function sendKey(type, keyCode, repeat) {
  Module.canvas.dispatchEvent(withKeyCode(new KeyboardEvent(type, { bubbles: true, cancelable: true, repeat: !!repeat }),
                                          keyCode));
}
// A pointer's press leaves the keys with the scene, wherever the focus was: on a control,
// and on the scene itself, whose touches a newer emscripten's GLFW takes for its own (so
// that no click follows them to give it the focus).
function keysToScene() {
  if (running && document.activeElement !== Module.canvas) Module.canvas.focus({ preventScroll: true, focusVisible: false });
}
document.getElementById('canvas').addEventListener('pointerdown', keysToScene);
// The program's keys, each with what its control says it does, in the controls' order.
var programKeys = {}, keyOrder = [];
Array.prototype.forEach.call(document.querySelectorAll('#controls button[data-key]'), function (button) {
  var key = button.querySelector('kbd').textContent;
  programKeys[button.dataset.key] = button.textContent.replace(key, '').trim();
  keyOrder.push(key + ' ' + programKeys[button.dataset.key]);
  // The pointers on the control: held from the first one's press to the last one's
  // release, so that a second finger or the mouse adds no press of its own.
  var keyCode = Number(button.dataset.key), repeat = null, down = false, pressedByPointer = false;
  var pointers = {};
  function release() {
    pointers = {};
    if (!down) return;
    down = false;
    clearTimeout(repeat);
    clearInterval(repeat);
    button.classList.remove('held');
    sendKey('keyup', keyCode);
  }
  button.addEventListener('pointerdown', function (event) {
    // Not the button's focus: the canvas keeps the keyboard's.
    event.preventDefault();
    if (!running) return untaken(event);
    keysToScene();
    if (button.disabled || pointers[event.pointerId]) return;
    pointers[event.pointerId] = true;
    pressedByPointer = true;
    if (down) return;
    down = true;
    button.classList.add('held');
    sendKey('keydown', keyCode);
    repeat = setTimeout(function () {
      repeat = setInterval(function () { sendKey('keydown', keyCode, true); }, 33);
    }, 500);
  });
  ['pointerup', 'pointerleave', 'pointercancel'].forEach(function (type) {
    button.addEventListener(type, function (event) {
      if (!pointers[event.pointerId]) return;
      delete pointers[event.pointerId];
      if (Object.keys(pointers).length === 0) release();
    });
  });
  button.addEventListener('click', function (event) {
    // Held by a pointer, the control is pressed already; and a pointer's own click
    // comes after the press and release it has given.
    if (button.disabled || down || !running) return;
    var own = pressedByPointer && event.detail > 0;
    pressedByPointer = false;
    if (own) return;
    sendKey('keydown', keyCode);
    sendKey('keyup', keyCode);
  });
  button.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  endControls.push(function () {
    release();
    button.disabled = true;
  });
});

// Each file of the program by its content's hash (filled in by the build), so that an
// older build's file kept by the browser is never taken for a newer one.
var VERSIONS = {};
function versioned(name) {
  return VERSIONS[name] ? name + '?v=' + VERSIONS[name] : name;
}

var Module = {
  canvas: document.getElementById('canvas'),
  locateFile: versioned,
  print: show,
  printErr: show,
  onExit: function (status) {
    if (status === 0) ended('Kestrola has ended. Start it again with the button below, or reload the page.');
    else ended('Kestrola stopped on an error (exit status ' + status + '): its console, below, says what went wrong.', true, true);
  },
  onAbort: function (what) {
    ended('Kestrola stopped on an error (' + what + '). Start it again with the button below, or reload the page.', true, true);
  },
  // The WebAssembly, as its download below gives it.
  instantiateWasm: function (imports, receive) {
    wasmBytes.then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
      .then(function (made) { receive(made.instance, made.module); })
      .catch(function (error) { Module.onAbort(String(error && error.message || error)); });
    return {};
  },
  // The program runs (pre.js): the controls act, and the scene has the keys.
  kestrolaStarted: function () {
    running = true;
    document.body.classList.remove('loading');
    document.body.classList.add('running');
    hint('');
    if (document.activeElement === Module.canvas) tellScene();
    else Module.canvas.focus({ focusVisible: false });
  },
};

// The framebuffer is the canvas's shown size in device pixels: the scene drawn at the
// screen's density, not a smaller picture stretched. It follows a resize, a turned phone
// and a zoom (which changes devicePixelRatio), and reaches the program as a
// framebuffer-size event. Its long side stops at 2048 px: a 4K screen's full density
// would draw each frame's pixels twice over for flat colours that look the same.
var FRAMEBUFFER_LONG_SIDE = 2048;
function fitFramebuffer() {
  var shown = Module.canvas.getBoundingClientRect();
  if (!shown.width || !shown.height || !Module.setFramebufferSize) return;
  var ratio = Math.min(window.devicePixelRatio || 1, FRAMEBUFFER_LONG_SIDE / Math.max(shown.width, shown.height));
  Module.setFramebufferSize(Math.round(shown.width * ratio), Math.round(shown.height * ratio));
}
Module.fitFramebuffer = fitFramebuffer;
new ResizeObserver(fitFramebuffer).observe(Module.canvas);
(function watchRatio() {
  // Matches the ratio as it is now, so its change is the next change of ratio.
  var now = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
  function changed() {
    now.removeEventListener('change', changed);
    // After every other listener of this change: a newer emscripten's GLFW watches the
    // ratio too, and sets the canvas's size by its own rule.
    setTimeout(fitFramebuffer, 0);
    watchRatio();
  }
  now.addEventListener('change', changed);
})();

// The canvas alone on the whole screen, where the browser can show it so (not an iPhone).
var stage = document.getElementById('stage');
var goFullscreen = stage.requestFullscreen || stage.webkitRequestFullscreen;
if (goFullscreen && (document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
  document.body.classList.add('can-fullscreen');
  var fullscreenButton = document.getElementById('fullscreen');
  endControls.push(function () { fullscreenButton.disabled = true; });
  fullscreenButton.addEventListener('pointerdown', function (event) { event.preventDefault(); });
  fullscreenButton.addEventListener('click', function () {
    if (!running) return;
    var done = goFullscreen.call(stage);
    if (done && done.catch) done.catch(function () {});
    Module.canvas.focus();
  });
  // In full screen and back, the keys stay with the scene, however it was asked for: the
  // browser may move the focus as the stage takes the screen.
  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function (type) {
    document.addEventListener(type, function () { if (running) Module.canvas.focus({ preventScroll: true }); });
  });
}

// A browser can take the graphics away at any time (a phone from a tab in the
// background, a desktop on a GPU reset). Kestrola keeps its GL objects for the whole
// run, so when they come back it is started afresh. Without preventDefault the browser
// would never give them back.
Module.canvas.addEventListener('webglcontextlost', function (event) {
  event.preventDefault();
  ended('The browser has taken the graphics away from Kestrola. It starts again by itself when they come back.', false);
});
Module.canvas.addEventListener('webglcontextrestored', function () { location.reload(); });

// What happens in the scene, told once as it happens in a polite live region of its own:
// the train's start and stop (at an end, which one), and the view. Read from the program
// ten times a second (requestAnimationFrame is the program's own frame callback); each
// sentence a block of its own, so that a screen reader is given only the new one (inline
// spans make one text that is replaced whole, and all of it told again), the same one
// again is told again, and only the last few are kept. The state's bits, as kestrola_scene_state gives them:
var RUNS = 1, CAB_VIEW = 2, AWAY_FROM_BLOCKS = 4, AT_THE_BLOCKS = 8, AT_THE_FAR_END = 16;
var happenings = document.getElementById('happenings');
function tell(sentence) {
  var said = document.createElement('p');
  said.textContent = sentence;
  happenings.appendChild(said);
  while (happenings.childNodes.length > 3) happenings.removeChild(happenings.firstChild);
}
function sceneSentences(before, now) {
  var said = [];
  if ((now & RUNS) && !(before & RUNS)) {
    said.push(now & AWAY_FROM_BLOCKS ? 'The train runs away from the blocks.' : 'The train runs towards the blocks.');
  } else if (!(now & RUNS) && (before & RUNS)) {
    if (now & AT_THE_BLOCKS) said.push('The train stops at the end of the track, by the blocks.');
    else if (now & AT_THE_FAR_END) said.push('The train stops at the far end of the track, away from the blocks.');
    else said.push('The train stops.');
  }
  if ((now & CAB_VIEW) !== (before & CAB_VIEW)) said.push(now & CAB_VIEW ? 'The view from the cab.' : 'The orbit view.');
  return said;
}
// A camera key's effect in a short word, once for a press and not again for its repeats or
// for the same key pressed again soon after.
var CAMERA_KEYS = [65, 68, 87, 83, 88, 90], lastFeedback = { keyCode: 0, at: 0 };
function feedback(keyCode) {
  if (CAMERA_KEYS.indexOf(keyCode) < 0) return;
  var now = performance.now(), read = Module['_kestrola_scene_state'];
  if (lastFeedback.keyCode === keyCode && now - lastFeedback.at < 2000) return;
  lastFeedback = { keyCode: keyCode, at: now };
  var said = programKeys[keyCode];
  if (read && (read() & CAB_VIEW)) tell('In the cab view the camera stays: O gives the orbit view.');
  else tell(said.charAt(0).toUpperCase() + said.slice(1) + '.');
}
// Each time the scene has the focus, what it is and how to play, in one sentence.
function sceneSentence() {
  return "Kestrola's scene, a steam locomotive on a track, takes the keys " + keyOrder.join(', ') +
    '; in a screen reader, switch to focus mode for them (in Orca, Orca+A).';
}
// Told as the program starts with the scene focused, and as the focus comes back to it
// from elsewhere in the page, not as the browser's window comes back.
var sceneTold = false;
function tellScene() {
  sceneTold = true;
  tell(sceneSentence());
}
document.getElementById('canvas').addEventListener('focus', function (event) {
  hint('');
  if (running && (!sceneTold || event.relatedTarget)) tellScene();
});
function tellHappenings() {
  var last = null;
  (function look() {
    var read = Module['_kestrola_scene_state'];
    if (read && Module['kestrolaRunning']) {
      var now = read();
      if (last !== null) sceneSentences(last, now).forEach(tell);
      last = now;
    }
    if (!document.getElementById('canvas').hasAttribute('inert')) setTimeout(look, 100);
  })();
}

// The program draws with WebGL 2. Where the browser has none it is not started at all,
// and the page says what to try instead.
function hasWebGL2() {
  try {
    var gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return false;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();  // free at once: browsers allow only a few contexts
    return true;
  } catch (error) {
    return false;
  }
}
// The program's WebAssembly, fetched here so that its download shows as it comes (the
// length a server gives may be of the compressed bytes, so the bar stops at its end).
var wasmBytes = null;
function download(progress) {
  return fetch(versioned('Kestrola.wasm')).then(function (response) {
    if (!response.ok) throw new Error('Kestrola.wasm: ' + response.status);
    var total = Number(response.headers.get('Content-Length')) || 0, got = 0, parts = [];
    if (!response.body || !response.body.getReader) return response.arrayBuffer();
    var reader = response.body.getReader();
    return reader.read().then(function next(part) {
      if (part.done) {
        var bytes = new Uint8Array(got), at = 0;
        parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
        progress.value = 1;
        return bytes.buffer;
      }
      parts.push(part.value);
      got += part.value.length;
      if (total) progress.value = Math.min(got / total, 1);
      return reader.read().then(next);
    });
  });
}
// The program's script is the one address the page's Trusted Types policy lets through.
var scriptAddresses = window.trustedTypes && trustedTypes.createPolicy('kestrola', {
  createScriptURL: function (address) {
    if (address !== versioned('Kestrola.js')) throw new TypeError(address + ' is not the program');
    return address;
  },
});
if (hasWebGL2()) {
  document.getElementById('loading-text').textContent = 'Loading Kestrola…';
  wasmBytes = download(document.getElementById('progress'));
  wasmBytes.catch(function (error) {
    ended('Kestrola could not be loaded (' + error.message + '). Try again by reloading the page.', true, true);
  });
  var program = document.createElement('script');
  program.src = scriptAddresses ? scriptAddresses.createScriptURL(versioned('Kestrola.js')) : versioned('Kestrola.js');
  program.async = true;
  document.body.appendChild(program);
  tellHappenings();
  // The scene has the keys from the start (a screen reader takes the page for an
  // application there, rather than reading it all out); they act once it runs. A focus
  // the keyboard did not move shows no ring.
  Module.canvas.focus({ focusVisible: false });
} else {
  document.body.classList.add('no-program');
  ended('Kestrola needs WebGL 2, which this browser does not offer. Try a current browser ' +
        '(Chrome, Edge or Firefox, or Safari 16 and later), and check that hardware acceleration ' +
        'is turned on in its settings.', false);
}
