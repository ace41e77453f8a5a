// glfwSwapBuffers waits for the browser's next frame. With Asyncify the program's own
// frame loop runs unchanged, one pass a displayed frame, and the page stays responsive.
mergeInto(LibraryManager.library, {
  glfwSwapBuffers__deps: ['$Asyncify'],
  glfwSwapBuffers: function (winid) {
    if (Module['firstFrameAt'] === undefined) Module['firstFrameAt'] = performance.now();
    return Asyncify.handleSleep(function (wakeUp) {
      requestAnimationFrame(function () {
        // The window exists now: until its framebuffer has been told a size, it takes the
        // page's (index.html).
        if (Module['fitFramebuffer'] && !Module['framebufferSize']) Module['fitFramebuffer']();
        wakeUp();
      });
    });
  },
});

// The program's files, read-only in memory: what the page fetched before the program
// started (pre.js), by absolute path. The program opens, reads, seeks, sizes and closes
// files and nothing more, which is all this gives it: emscripten's whole file system
// would be a third of the page's download. Standard input is always at its end, so a
// missing model's wait for a character returns at once.
mergeInto(LibraryManager.library, {
  $kestrolaFiles: {},
  $kestrolaStreams: [],
  $kestrolaOpen__deps: ['$kestrolaFiles', '$kestrolaStreams', '$SYSCALLS'],
  $kestrolaOpen: function (path, flags) {
    // Relative to the program's working directory, as on the desktop where it runs from
    // a folder below its shaders and models.
    var parts = [];
    path = SYSCALLS.getStr(path);
    (path[0] == '/' ? path : '/kestrola/run/' + path).split('/').forEach(function (part) {
      if (part == '..') parts.pop();
      else if (part && part != '.') parts.push(part);
    });
    var data = kestrolaFiles['/' + parts.join('/')];
    if (!data) return -{{{ cDefine('ENOENT') }}};
    if ((flags & {{{ cDefine('O_ACCMODE') }}}) != {{{ cDefine('O_RDONLY') }}}) return -{{{ cDefine('EROFS') }}};
    var fd = 3;
    while (kestrolaStreams[fd]) fd++;
    kestrolaStreams[fd] = { data: data, position: 0 };
    return fd;
  },
  // emscripten 3.1.6 opens by path, later versions relative to a folder, here always
  // the working directory.
  __syscall_open__deps: ['$kestrolaOpen'],
  __syscall_open: function (path, flags, varargs) { return kestrolaOpen(path, flags); },
  __syscall_openat__deps: ['$kestrolaOpen'],
  __syscall_openat: function (dirfd, path, flags, varargs) { return kestrolaOpen(path, flags); },
  fd_read__deps: ['$kestrolaStreams'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    var stream = kestrolaStreams[fd], read = 0;
    if (fd == 0) stream = { data: new Uint8Array(0), position: 0 };
    if (!stream) return {{{ cDefine('EBADF') }}};
    for (var i = 0; i < iovcnt; i++, iov += 8) {
      var part = stream.data.subarray(stream.position, stream.position + HEAPU32[(iov + 4) >> 2]);
      HEAPU8.set(part, HEAPU32[iov >> 2]);
      stream.position += part.length;
      read += part.length;
    }
    HEAPU32[pnum >> 2] = read;
    return 0;
  },
  // The offset comes as a BigInt (the build's WASM_BIGINT).
  fd_seek__deps: ['$kestrolaStreams'],
  fd_seek: function (fd, offset, whence, newOffset) {
    var stream = kestrolaStreams[fd];
    if (!stream) return {{{ cDefine('ESPIPE') }}};
    var position = Number(offset) + [0, stream.position, stream.data.length][whence];
    if (!(position >= 0)) return {{{ cDefine('EINVAL') }}};
    stream.position = position;
    HEAPU32[newOffset >> 2] = position;
    HEAPU32[(newOffset + 4) >> 2] = 0;
    return 0;
  },
  fd_close__deps: ['$kestrolaStreams'],
  fd_close: function (fd) {
    delete kestrolaStreams[fd];
    return 0;
  },
  __syscall_fstat64__deps: ['$kestrolaStreams'],
  __syscall_fstat64: function (fd, buf) {
    var stream = kestrolaStreams[fd];
    if (!stream) return -{{{ cDefine('EBADF') }}};
    HEAPU8.fill(0, buf, buf + {{{ C_STRUCTS.stat.__size__ }}});
    HEAP32[(buf + {{{ C_STRUCTS.stat.st_mode }}}) >> 2] = 0x8124;  // a regular file, read-only to all
    HEAP32[(buf + {{{ C_STRUCTS.stat.st_size }}}) >> 2] = stream.data.length;
    return 0;
  },
});
