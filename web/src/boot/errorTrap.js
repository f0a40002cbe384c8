// Early error trap: a classic script that runs before the main module, in any browser engine,
// and shows why the page did not start when the view tree never appears.
(function () {
  var w = window;
  function record(text) {
    if (typeof w.__vzorFirstError === 'string') return;
    w.__vzorFirstError = String(text).slice(0, 500);
  }
  w.addEventListener('error', function (e) {
    var text = (e && e.message) || 'unknown error';
    if (e && e.filename) text += ' @' + e.filename + ':' + e.lineno + ':' + e.colno;
    record(text);
  }, true);
  w.addEventListener('unhandledrejection', function (e) {
    var reason = e ? e.reason : undefined;
    record('unhandledrejection: ' + (reason && reason.message ? reason.message : String(reason)));
  });
  function showFallback() {
    var splash = document.getElementById('splash');
    var root = document.getElementById('root');
    if (!splash || (root && root.childNodes.length > 0)) return;
    var box = document.createElement('div');
    box.setAttribute('data-startup-failure', '');
    box.style.maxWidth = '80%';
    box.style.font = '13px/1.6 system-ui, -apple-system, "Segoe UI", sans-serif';
    box.style.color = 'rgba(255,255,255,0.85)';
    box.style.textAlign = 'center';
    box.style.whiteSpace = 'pre-wrap';
    var err = w.__vzorFirstError;
    box.textContent =
      'Kelvorin UI failed to start.\n' +
      (typeof err === 'string' ? 'Error: ' + err : 'No error was reported (the UI script may not have run).') +
      '\n\nPlease contact support with the log file:\n' +
      '$TMPDIR/kelvorin.log (/tmp/kelvorin.log when TMPDIR is not set)';
    splash.appendChild(box);
  }
  setTimeout(function () {
    if (typeof w.__vzorFirstError === 'string') showFallback();
    else setTimeout(showFallback, 7000);
  }, 5000);
})();
