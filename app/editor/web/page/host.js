// The page side of the web editor's host: opens, shows and closes models for the
// program, and reports readiness, content, focus and actions through one binding.
(function () {
  function report(event) {
    if (typeof window.__tarvikHostEvent === 'function') window.__tarvikHostEvent(JSON.stringify(event));
  }
  var options = window.__tarvikHostOptions || {};
  require.config({ paths: { vs: 'https://tarvik.invalid/monaco/vs' } });
  require(['vs/editor/editor.main'], function () {
    var editor = monaco.editor.create(document.getElementById('editor'), {
      model: null,
      fontSize: options.fontSize || 13,
      tabSize: 2,
      insertSpaces: true,
      automaticLayout: true,
      scrollBeyondLastLine: false,
      theme: 'vs-dark'
    });
    var uris = new Map();
    function modelOf(uri) { return monaco.editor.getModel(monaco.Uri.parse(uri)); }
    editor.onDidFocusEditorText(function () { report({ type: 'focus', focused: true }); });
    editor.onDidBlurEditorText(function () { report({ type: 'focus', focused: false }); });
    window.__tarvikHost = {
      openModel: function (language, text, uri) {
        var known = modelOf(uri);
        if (known) known.dispose();
        var model = monaco.editor.createModel(text, language, monaco.Uri.parse(uri));
        uris.set(model, uri);
        model.onDidChangeContent(function () {
          if (!window.__tarvikMuted) report({ type: 'content', uri: uris.get(model) });
        });
        return true;
      },
      activateModel: function (uri) {
        var model = modelOf(uri);
        if (!model) return false;
        editor.setModel(model);
        return true;
      },
      closeModel: function (uri) {
        var model = modelOf(uri);
        if (!model) return false;
        if (editor.getModel() === model) editor.setModel(null);
        uris.delete(model);
        model.dispose();
        return true;
      },
      setMarkers: function (uri, owner, markers) {
        var model = modelOf(uri);
        if (!model) return false;
        monaco.editor.setModelMarkers(model, owner, markers.map(function (m) {
          return { startLineNumber: m.startLine, startColumn: m.startColumn, endLineNumber: m.endLine,
                   endColumn: m.endColumn, message: m.message, source: m.source,
                   severity: m.severity === 'warning' ? monaco.MarkerSeverity.Warning : monaco.MarkerSeverity.Error };
        }));
        return true;
      },
      setSelection: function (startLine, startColumn, endLine, endColumn) {
        editor.setSelection(new monaco.Selection(startLine, startColumn, endLine, endColumn));
        return true;
      },
      addAction: function (id, label) {
        editor.addAction({ id: id, label: label, keybindings: [monaco.KeyMod.CtrlCmd | monaco.KeyCode.KeyS],
                           run: function () { report({ type: 'action', id: id }); } });
        return true;
      },
      focus: function () { editor.focus(); return editor.hasTextFocus(); },
      hasFocus: function () { return editor.hasTextFocus(); },
      blur: function () {
        if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
        return true;
      }
    };
    report({ type: 'ready' });
  });
})();
