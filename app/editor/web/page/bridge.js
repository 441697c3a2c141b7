(function () {
  var existing = window.__tarvik;
  if (existing && typeof existing.commitText === 'function' && typeof existing.transactionStatus === 'function' &&
      typeof existing.revealLine === 'function' && typeof existing.type === 'function' &&
      typeof existing.readSelection === 'function') {
    return true;
  }
  var operations = window.__tarvikOperations || {};
  window.__tarvikOperations = operations;

  function operationOf(uri, id) {
    var record = Object.prototype.hasOwnProperty.call(operations, id) ? operations[id] : null;
    if (record && record.uri !== uri) throw new Error('Native operation URI mismatch');
    return record;
  }
  function modelOf(uri) {
    var wanted = monaco.Uri.parse(uri).toString();
    var models = monaco.editor.getModels();
    for (var i = 0; i < models.length; i++) {
      if (models[i].uri.toString() === wanted) return models[i];
    }
    return null;
  }
  function editorsOf(model) {
    return monaco.editor.getEditors().filter(function (editor) { return editor.getModel() === model; });
  }
  function isHigh(unit) { return unit >= 0xd800 && unit <= 0xdbff; }
  function isLow(unit) { return unit >= 0xdc00 && unit <= 0xdfff; }
  function diff(a, b) {
    var s = 0;
    var limit = Math.min(a.length, b.length);
    while (s < limit && a.charCodeAt(s) === b.charCodeAt(s)) s++;
    var ea = a.length;
    var eb = b.length;
    while (ea > s && eb > s && a.charCodeAt(ea - 1) === b.charCodeAt(eb - 1)) { ea--; eb--; }
    if (s > 0 && isLow(a.charCodeAt(s)) && isHigh(a.charCodeAt(s - 1))) s--;
    if (ea < a.length && isLow(a.charCodeAt(ea)) && ea > 0 && isHigh(a.charCodeAt(ea - 1))) { ea++; eb++; }
    return [s, ea, b.substring(s, eb)];
  }
  function push(model, edit) {
    var start = model.getPositionAt(edit[0]);
    var end = model.getPositionAt(edit[1]);
    var range = new monaco.Range(start.lineNumber, start.column, end.lineNumber, end.column);
    model.pushStackElement();
    model.pushEditOperations([], [{ range: range, text: edit[2] }], function () { return null; });
    model.pushStackElement();
  }
  function asynchronous(result) { return !!result && typeof result.then === 'function'; }
  function undoTo(model, before) {
    if (!model.canUndo() || asynchronous(model.undo()) || model.getValue() !== before) {
      throw new Error('The native edit could not be compensated');
    }
  }
  function snapshot(model) { return { text: model.getValue(), version: model.getVersionId() }; }

  window.__tarvik = {
    revealLine: function (uri, line) {
      var model = modelOf(uri);
      if (!model) return false;
      var editors = editorsOf(model);
      editors.forEach(function (editor) { editor.revealLineInCenter(line, 1); });
      return editors.length > 0;
    },
    readSnapshot: function (uri) {
      var model = modelOf(uri);
      return model ? snapshot(model) : null;
    },
    readSelection: function (uri) {
      var model = modelOf(uri);
      if (!model) return null;
      var editors = editorsOf(model);
      var editor = editors.filter(function (e) { return e.hasTextFocus(); })[0] || editors[0];
      if (!editor) return null;
      var selection = editor.getSelection();
      if (!selection) return null;
      var range = selection;
      if (selection.isEmpty()) {
        var line = selection.startLineNumber;
        range = new monaco.Range(line, 1, line, model.getLineMaxColumn(line));
      }
      var text = model.getValueInRange(range);
      if (text.length > 16384) throw new Error('Select a smaller code range');
      return { text: text, version: model.getVersionId(), startLine: range.startLineNumber,
               startColumn: range.startColumn, endLine: range.endLineNumber, endColumn: range.endColumn };
    },
    applyText: function (uri, version, before, text) {
      var model = modelOf(uri);
      if (!model || model.getVersionId() !== version || model.getValue() !== before) return null;
      if (before !== text) push(model, diff(before, text));
      return snapshot(model);
    },
    rollbackText: function (uri, version, next, before) {
      var model = modelOf(uri);
      if (!model || model.getVersionId() !== version || model.getValue() !== next) return null;
      if (next !== before) undoTo(model, before);
      return snapshot(model);
    },
    commitText: function (uri, id, version, before, next) {
      var known = operationOf(uri, id);
      if (known) return known;
      var record = { id: id, uri: uri, status: 'unresolved' };
      operations[id] = record;
      var model = modelOf(uri);
      if (!model || model.getVersionId() !== version || model.getValue() !== before) {
        record.status = 'rejected';
        return record;
      }
      try {
        if (before !== next) push(model, diff(before, next));
        if (model.getValue() !== next) throw new Error('Unexpected native commit text');
        record.status = 'applied';
        record.version = model.getVersionId();
        return record;
      } catch (error) {
        if (before !== next && model.getValue() === next && model.getVersionId() > version) {
          record.status = 'applied';
          record.version = model.getVersionId();
        }
        throw error;
      }
    },
    transactionStatus: function (uri, id) {
      return operationOf(uri, id);
    },
    rollbackTransaction: function (uri, id, next, before) {
      var record = operationOf(uri, id);
      if (!record || record.status !== 'applied') return record;
      var model = modelOf(uri);
      if (!model || model.getVersionId() !== record.version || model.getValue() !== next) {
        record.status = 'rollbackConflict';
        return record;
      }
      record.status = 'unresolved';
      var committed = record.version;
      try {
        if (next !== before) undoTo(model, before);
        record.status = 'rolledBack';
        record.version = model.getVersionId();
        return record;
      } catch (error) {
        if (next !== before && model.getValue() === before && model.getVersionId() > committed) {
          record.status = 'rolledBack';
          record.version = model.getVersionId();
        }
        throw error;
      }
    },
    type: function (uri, text) {
      var model = modelOf(uri);
      if (!model) return false;
      var editor = editorsOf(model)[0];
      if (!editor) return false;
      editor.focus();
      editor.setSelection(model.getFullModelRange());
      editor.trigger('keyboard', 'type', { text: text });
      return true;
    },
    exportHistory: function (uri, limit) {
      var model = modelOf(uri);
      if (!model) return null;
      // Walking the stacks ends on the same text: the program need not hear of each step.
      window.__tarvikMuted = true;
      try {
        return exportFrom(model, limit);
      } finally {
        window.__tarvikMuted = false;
      }
    },
    importHistory: function (uri, history) {
      var model = modelOf(uri);
      if (!model || !history || history.current !== model.getValue()) return false;
      window.__tarvikMuted = true;
      try {
        return importInto(model, history);
      } finally {
        window.__tarvikMuted = false;
      }
    }
  };

  function exportFrom(model, limit) {
    var editors = editorsOf(model);
    var views = editors.map(function (editor) { return editor.saveViewState(); });
    var current = model.getValue();
    var back = [];
    while (back.length < limit && model.canUndo()) {
      if (asynchronous(model.undo())) break;
      back.push(model.getValue());
    }
    for (var i = 0; i < back.length; i++) model.redo();
    var forward = [];
    while (forward.length < limit && model.canRedo()) {
      if (asynchronous(model.redo())) break;
      forward.push(model.getValue());
    }
    for (var j = 0; j < forward.length; j++) model.undo();
    editors.forEach(function (editor, k) { if (views[k]) editor.restoreViewState(views[k]); });
    if (model.getValue() !== current) return null;
    var chain = back.slice().reverse();
    var base = chain.length ? chain[0] : current;
    chain.push(current);
    var steps = [];
    for (var s = 1; s < chain.length; s++) steps.push(diff(chain[s - 1], chain[s]));
    var redo = [];
    var previous = current;
    forward.forEach(function (text) { redo.push(diff(previous, text)); previous = text; });
    return { base: base, steps: steps, redo: redo, current: current };
  }

  function importInto(model, history) {
    model.setValue(history.base);
    history.steps.forEach(function (edit) { push(model, edit); });
    history.redo.forEach(function (edit) { push(model, edit); });
    for (var i = 0; i < history.redo.length; i++) model.undo();
    if (model.getValue() === history.current) return true;
    model.setValue(history.current);
    return false;
  }
  return true;
})()
