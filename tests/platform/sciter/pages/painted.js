// Tells the program once the page is on the screen (two frames after its
// document is there), naming the page.
document.addEventListener('DOMContentLoaded', () => {
  requestAnimationFrame(() => requestAnimationFrame(() => Window.this.testInterface.report(document.title)));
});
