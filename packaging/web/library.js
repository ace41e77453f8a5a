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
