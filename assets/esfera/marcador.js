// Brevalo → esfer@: types the grades copied from Brevalo into the grade table of
// «Qualificacions per grup i matèria». It never presses «Desa», connects anywhere or stores
// anything: the teacher checks the yellow grades and saves them in esfer@.
(function () {
  'use strict';
  var BOX_ID = 'brevalo-esfera';
  var LEVELS = ['NA', 'AS', 'AN', 'AE'];

  // Accents, letter case, hyphens and punctuation do not count when names are compared.
  function fold(text) {
    return String(text || '')
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .toLowerCase()
      .replace(/[^a-z0-9\u00b7ñç]+/g, ' ')
      .replace(/\u00b7/g, '')
      .trim()
      .replace(/\s+/g, ' ');
  }

  function controlsOf(row) {
    var found = row.querySelectorAll('select, input[type="text"], input:not([type])');
    var list = [];
    for (var i = 0; i < found.length; i++) {
      if (found[i].type !== 'hidden') list.push(found[i]);
    }
    return list;
  }

  // The cell that holds the student's name: the first one with letters and no control.
  function nameCellOf(row) {
    var cells = row.cells || [];
    for (var i = 0; i < cells.length; i++) {
      var cell = cells[i];
      if (cell.querySelector('select, input')) continue;
      if (/[A-Za-zÀ-ÿ]/.test(cell.textContent || '')) return cell;
    }
    return null;
  }

  // Leavers are shown in italics; any italic text in the name cell marks one.
  function isLeaver(cell) {
    var nodes = [cell].concat(Array.prototype.slice.call(cell.querySelectorAll('*')));
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      if (/^(I|EM)$/.test(node.tagName) && (node.textContent || '').trim()) return true;
      if (window.getComputedStyle(node).fontStyle === 'italic' && (node.textContent || '').trim()) return true;
    }
    return false;
  }

  // Keys under which an esfer@ name can be found: "Cognoms, Nom" gives one; a name without a
  // comma is tried in both orders by the caller.
  function keysOfEsferaName(text) {
    var parts = String(text || '').split(',');
    if (parts.length >= 2) {
      var last = parts.shift();
      return [fold(last + ' ' + parts.join(' '))];
    }
    return [fold(text)];
  }

  function findTable() {
    var tables = document.querySelectorAll('table');
    var best = null;
    var bestRows = 0;
    for (var i = 0; i < tables.length; i++) {
      var rows = studentRowsOf(tables[i]);
      if (rows.length > bestRows) {
        best = tables[i];
        bestRows = rows.length;
      }
    }
    return best;
  }

  function studentRowsOf(table) {
    var result = [];
    var rows = table.rows || [];
    for (var i = 0; i < rows.length; i++) {
      var row = rows[i];
      // A row of a nested table belongs to that table.
      if (row.closest('table') !== table) continue;
      var name = nameCellOf(row);
      var controls = controlsOf(row);
      if (name && controls.length) result.push({ row: row, name: name, controls: controls });
    }
    return result;
  }

  function parse(text) {
    var lines = String(text || '').replace(/\r\n?/g, '\n').split('\n');
    while (lines.length && !lines[lines.length - 1].trim()) lines.pop();
    var header = (lines.shift() || '').trim();
    var numbers;
    if (header === 'Brevalo esfer@ 1') numbers = false;
    else if (header === 'Brevalo esfer@ 2') numbers = true;
    else return { error: 'El text enganxat no és de Brevalo. Torna a copiar les notes a Brevalo.' };
    var students = [];
    for (var i = 0; i < lines.length; i++) {
      if (!lines[i]) continue;
      var fields = lines[i].split('\t');
      if (fields.length < 2) return { error: 'La línia ' + (i + 2) + ' no té el format de Brevalo.' };
      students.push({
        last: fields[0],
        first: fields[1],
        cells: fields.slice(2).map(function (c) { return c.trim(); }),
      });
    }
    return { numbers: numbers, students: students };
  }

  function fits(cell, numbers) {
    if (numbers) return /^(10|[1-9])$/.test(cell);
    return LEVELS.indexOf(cell) >= 0;
  }

  // The option of a select box that stands for a cell: by its text first, then by its value.
  // Whole numbers never go into a box of levels, whose values may well be digits.
  function optionFor(select, cell, numbers) {
    var options = Array.prototype.slice.call(select.options);
    var label = function (o) { return (o.text || '').trim().toUpperCase(); };
    if (numbers && options.some(function (o) { return LEVELS.indexOf(label(o).substring(0, 2)) >= 0; })) return null;
    for (var i = 0; i < options.length; i++) {
      var text = label(options[i]);
      if (text === cell || text.indexOf(cell + ' ') === 0 || text.indexOf(cell + '-') === 0) return options[i];
    }
    for (var j = 0; j < options.length; j++) {
      if (options[j].value.trim().toUpperCase() === cell) return options[j];
    }
    return null;
  }

  function currentOf(control) {
    return control.value;
  }

  function run(box, text) {
    var out = box.querySelector('[data-brevalo="resultat"]');
    var say = function (lines) { out.textContent = lines.join('\n'); };
    var parsed = parse(text);
    if (parsed.error) return say([parsed.error, 'No s\'ha canviat res.']);
    var table = findTable();
    if (!table) return say(['No trobo la taula de notes d\'esfer@. No s\'ha canviat res.']);

    var rows = studentRowsOf(table).filter(function (r) { return !isLeaver(r.name); });
    var byKey = {};
    rows.forEach(function (r) {
      keysOfEsferaName(r.name.textContent).forEach(function (k) { (byKey[k] = byKey[k] || []).push(r); });
    });

    var changes = [];
    var notFound = [];
    var used = [];
    var problems = [];
    parsed.students.forEach(function (student) {
      var keys = [fold(student.last + ' ' + student.first), fold(student.first + ' ' + student.last)];
      var match = null;
      for (var k = 0; k < keys.length && !match; k++) {
        var hits = (byKey[keys[k]] || []).filter(function (r) { return used.indexOf(r) < 0; });
        if (hits.length) match = hits[0];
      }
      var shown = (student.last + ', ' + student.first).trim();
      if (!match) return notFound.push(shown);
      used.push(match);
      if (student.cells.length !== match.controls.length) {
        problems.push(shown + ': hi ha ' + student.cells.length + ' notes i esfer@ té ' +
          match.controls.length + ' columnes de nota.');
        return;
      }
      student.cells.forEach(function (cell, i) {
        if (!cell) return; // an empty cell leaves esfer@'s grade as it is
        var control = match.controls[i];
        if (!fits(cell, parsed.numbers)) {
          problems.push(shown + ': la nota «' + cell + '» no és vàlida.');
          return;
        }
        var value = cell;
        if (control.tagName === 'SELECT') {
          var option = optionFor(control, cell, parsed.numbers);
          if (!option) {
            problems.push(shown + ': esfer@ no té la nota «' + cell + '» a la columna ' + (i + 1) + '.');
            return;
          }
          value = option.value;
        }
        if (control.disabled || control.readOnly) {
          problems.push(shown + ': la columna ' + (i + 1) + ' no es pot canviar.');
          return;
        }
        changes.push({ control: control, value: value });
      });
    });

    var missing = rows.filter(function (r) { return used.indexOf(r) < 0; })
      .map(function (r) { return r.name.textContent.trim().replace(/\s+/g, ' '); });

    var report = [];
    report.push('Alumnes trobats: ' + used.length + ' de ' + parsed.students.length + '.');
    if (notFound.length) report.push('No els trobo a esfer@: ' + notFound.join('; ') + '.');
    if (missing.length) report.push('D\'esfer@ i no són al text: ' + missing.join('; ') + '.');
    if (problems.length) {
      // All or nothing: one grade that does not fit leaves the whole table as it was.
      report.push('Hi ha notes que no quadren i no s\'ha canviat res:');
      return say(report.concat(problems));
    }
    var changed = 0;
    changes.forEach(function (c) {
      if (currentOf(c.control) === c.value) return;
      c.control.value = c.value;
      c.control.dispatchEvent(new Event('input', { bubbles: true }));
      c.control.dispatchEvent(new Event('change', { bubbles: true }));
      c.control.style.backgroundColor = '#fff176';
      c.control.setAttribute('data-brevalo-canviat', '1');
      changed++;
    });
    report.push('Notes canviades: ' + changed + ' (en groc). Revisa-les i prem «Desa» d\'esfer@.');
    say(report);
  }

  function makeBox(table) {
    var box = document.createElement('div');
    box.id = BOX_ID;
    box.style.cssText = 'border:2px solid #1565c0;padding:8px;margin:8px 0;background:#e3f2fd;' +
      'font:14px sans-serif;color:#000';
    var title = document.createElement('div');
    title.textContent = 'Brevalo → esfer@: enganxa aquí les notes copiades (Ctrl+V) i prem «Posa les notes».';
    var area = document.createElement('textarea');
    area.rows = 4;
    area.style.cssText = 'width:100%;box-sizing:border-box;font:12px monospace';
    area.setAttribute('data-brevalo', 'text');
    var button = document.createElement('button');
    button.type = 'button'; // never submits esfer@'s form
    button.textContent = 'Posa les notes';
    button.setAttribute('data-brevalo', 'posa');
    var result = document.createElement('pre');
    result.setAttribute('data-brevalo', 'resultat');
    result.style.cssText = 'white-space:pre-wrap;margin:6px 0 0';
    button.addEventListener('click', function (event) {
      event.preventDefault();
      run(box, area.value);
    });
    box.appendChild(title);
    box.appendChild(area);
    box.appendChild(button);
    box.appendChild(result);
    if (table && table.parentNode) table.parentNode.insertBefore(box, table);
    else document.body.insertBefore(box, document.body.firstChild);
    return box;
  }

  var box = document.getElementById(BOX_ID) || makeBox(findTable());
  var area = box.querySelector('[data-brevalo="text"]');
  if (area) area.focus();
})();
