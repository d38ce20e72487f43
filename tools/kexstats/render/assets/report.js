(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('run-data').textContent);
  var STATES = data.states, CLASSES = data.classes, KINDS = data.kinds;
  var NEW = 2, NUMBER = KINDS.indexOf('number');
  var VIEWS = ['', 'below a typed item: not compared by the library\u2019s check',
               'not compared by the library\u2019s check', 'below a mismatch: not compared by the library\u2019s check'];
  var ALLOWANCES = ['', 'let through: within tolerance', 'let through: ignored path', 'let through by the rule at '];
  var FILE_PAGE = 200, DIFF_PAGE = 50, FOLD_RUN = 4, OPEN_ALL_UP_TO = 10;

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function button(label, cls, onClick) {
    var b = el('button', cls, label);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
  }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }
  // The shortest text that reads back to the same number, as the tool prints numbers.
  function number(x) { return x === null ? '' : String(x); }
  // The page writes paths, warnings or report lines for every file that has more to show.
  function hasDetails(f) { return f.c !== undefined || f.b !== undefined || f.w !== undefined || f.p !== undefined; }

  // Charts, drawn as inline SVG. The tool counts the decades; the page only draws them.
  // The SVG namespace as the page's own parser gives it to an svg element, so that the page
  // names no address at all.
  var SVG = (function () {
    var parsed = document.createElement('template');
    parsed.innerHTML = '<svg></svg>';
    return parsed.content.firstChild.namespaceURI;
  })();
  var DECADES = data.decades, NOT_FINITE = DECADES.length - 1;
  function svg(tag, attributes, text) {
    var e = document.createElementNS(SVG, tag);
    Object.keys(attributes || {}).forEach(function (name) { e.setAttribute(name, attributes[name]); });
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  function hover(e, text) { e.appendChild(svg('title', {}, text)); return e; }
  // The lower bound of a decade, under its column.
  function decadeTick(decade) { return decade === NOT_FINITE ? 'NaN' : DECADES[decade].split(' to ')[0]; }

  // A relative size, short.
  function relative(x) { return x >= 1e-3 ? String(Number(x.toPrecision(3))) : x.toExponential(2); }

  // A histogram of number differences by decade of relative size: a column for each decade
  // from 1e-16 to 2 (and one for those not finite when there are any), a bar for each decade
  // that holds any, so that every histogram shows where its differences lie on one scale.
  function histogram(byDecade, cls) {
    var low = 0, high = byDecade[NOT_FINITE] > 0 ? NOT_FINITE : NOT_FINITE - 1;
    var most = Math.max.apply(null, byDecade), column = 34, height = cls === 'run' ? 110 : 60, top = 16;
    var width = (high - low + 1) * column;
    var chart = svg('svg', { 'class': 'histogram ' + cls, width: width, height: top + height + 18,
                             viewBox: '0 0 ' + width + ' ' + (top + height + 18), role: 'img' });
    hover(chart, 'number differences by decade of relative size');
    chart.appendChild(svg('line', { x1: 0, x2: width, y1: top + height, y2: top + height, 'class': 'axis' }));
    for (var decade = low; decade <= high; ++decade) {
      var x = (decade - low) * column, count = byDecade[decade];
      chart.appendChild(svg('text', { x: x + column / 2, y: top + height + 13, 'class': 'tick' }, decadeTick(decade)));
      if (count === 0) continue;
      var barHeight = Math.max(2, Math.round(height * count / most));
      var bar = svg('rect', { x: x + 3, y: top + height - barHeight, width: column - 6, height: barHeight,
                              'class': 'bar' + (decade === NOT_FINITE ? ' not-finite' : ''), 'data-decade': decade,
                              'data-count': count });
      chart.appendChild(hover(bar, DECADES[decade] + ': ' + plural(count, 'difference', 'differences')));
      chart.appendChild(svg('text', { x: x + column / 2, y: top + height - barHeight - 3, 'class': 'count' }, count));
    }
    return chart;
  }

  // Where a relative size stands on a scale of decades from 1e-16 to 2; not finite at the end.
  function decadePosition(relative) {
    if (relative === null) return 1;
    return Math.min(1, Math.max(0, (Math.log10(relative) + 16) / (Math.log10(2) + 16)));
  }

  // The labels with the largest number differences of the run, a bar each on a scale of decades.
  function topLabels(labels) {
    var rowHeight = 20, left = 230, barWidth = 360, width = left + barWidth + 90, axis = labels.length * rowHeight + 4;
    var chart = svg('svg', { 'class': 'top-labels', width: width, height: axis + 16,
                             viewBox: '0 0 ' + width + ' ' + (axis + 16), role: 'img' });
    chart.appendChild(svg('line', { x1: left, x2: left + barWidth, y1: axis, y2: axis, 'class': 'axis' }));
    [1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1].forEach(function (tick) {
      var x = left + barWidth * decadePosition(tick);
      chart.appendChild(svg('line', { x1: x, x2: x, y1: axis, y2: axis + 3, 'class': 'axis' }));
      chart.appendChild(svg('text', { x: x, y: axis + 13, 'class': 'tick' }, tick === 1 ? '1' : tick.toExponential(0)));
    });
    labels.forEach(function (l, at) {
      var y = at * rowHeight, length = Math.max(2, Math.round(barWidth * decadePosition(l[3])));
      var row = svg('g', { 'class': 'label-row', 'data-label': l[0] });
      row.appendChild(svg('text', { x: left - 8, y: y + 14, 'class': 'label-name' }, l[0] === '' ? '(no label)' : l[0]));
      row.appendChild(svg('rect', { x: left, y: y + 3, width: length, height: rowHeight - 6,
                                    'class': 'label-bar' + (l[3] === null ? ' not-finite' : '') }));
      row.appendChild(svg('text', { x: left + length + 6, y: y + 14, 'class': 'label-size' },
                          l[3] === null ? 'not finite' : 'rel ' + relative(l[3])));
      chart.appendChild(hover(row, l[1] + ' ' + l[2] + ': ' + l[5] + ' [current] vs ' + l[6] + ' [baseline], abs diff ' +
                                   (l[4] === null ? 'not finite' : number(l[4])) + ', rel diff ' +
                                   (l[3] === null ? 'not finite' : number(l[3]))));
    });
    return chart;
  }

  var numbersBox = document.getElementById('numbers');
  if (data.numbers.files > 0) {
    var total = data.numbers.d.reduce(function (a, b) { return a + b; }, 0);
    numbersBox.appendChild(el('h2', null, 'Where the number differences lie'));
    numbersBox.appendChild(el('div', 'summary', plural(total, 'number difference', 'number differences') + ' in ' +
                                                plural(data.numbers.files, 'file', 'files') + ', by decade of relative size'));
    numbersBox.appendChild(histogram(data.numbers.d, 'run'));
    numbersBox.appendChild(el('h3', null, 'Labels with the largest number differences'));
    numbersBox.appendChild(topLabels(data.numbers.labels));
  }

  // The file table: filtered by status and by name, rendered a page at a time.
  var shown = STATES.map(function () { return true; });
  var nameFilter = '';
  var counts = STATES.map(function () { return 0; });
  data.files.forEach(function (f) { counts[f.s]++; });
  var filters = document.getElementById('filters');
  STATES.forEach(function (name, state) {
    var label = el('label', 'filter ' + CLASSES[state]);
    var box = el('input');
    box.type = 'checkbox';
    box.checked = true;
    box.name = 'status';
    box.value = name;
    box.addEventListener('change', function () { shown[state] = box.checked; render(); });
    label.appendChild(box);
    label.appendChild(document.createTextNode(' ' + name + ' (' + counts[state] + ')'));
    filters.appendChild(label);
  });
  var search = el('input');
  search.type = 'search';
  search.id = 'name-filter';
  search.placeholder = 'filter by name';
  search.addEventListener('input', function () { nameFilter = search.value.toLowerCase(); render(); });
  filters.appendChild(search);
  var shownCount = el('span', 'shown-count');
  filters.appendChild(shownCount);

  var tbody = document.querySelector('#files tbody');
  var moreFiles = document.getElementById('more-files');
  var matching = [], rendered = 0, open = {};
  var withDetails = data.files.filter(hasDetails).length;
  if (withDetails <= OPEN_ALL_UP_TO) data.files.forEach(function (f, i) { if (hasDetails(f)) open[i] = true; });

  function render() {
    matching = [];
    data.files.forEach(function (f, i) {
      if (shown[f.s] && (nameFilter === '' || f.n.toLowerCase().indexOf(nameFilter) >= 0)) matching.push(i);
    });
    tbody.textContent = '';
    rendered = 0;
    renderMoreFiles();
  }
  function renderMoreFiles() {
    var end = Math.min(matching.length, rendered + FILE_PAGE);
    for (; rendered < end; ++rendered) addFile(matching[rendered]);
    shownCount.textContent = matching.length + ' of ' + plural(data.files.length, 'file', 'files') + ' shown';
    moreFiles.textContent = '';
    var left = matching.length - rendered;
    if (left > 0) moreFiles.appendChild(button(left + ' more', 'more', renderMoreFiles));
  }
  function addFile(index) {
    var f = data.files[index];
    var row = el('tr', 'file');
    row.dataset.index = index;
    row.appendChild(el('td', 'status ' + CLASSES[f.s], STATES[f.s]));
    var nameCell = el('td');
    row.appendChild(nameCell);
    row.appendChild(el('td', 'reason', f.r === undefined ? '' : f.r));
    tbody.appendChild(row);
    if (!hasDetails(f)) {
      nameCell.appendChild(el('span', 'name', f.n));
      return;
    }
    var detailRow = null;
    function toggle() {
      if (detailRow) {
        detailRow.remove();
        detailRow = null;
        row.classList.remove('open');
        delete open[index];
        return;
      }
      detailRow = el('tr', 'detail');
      var cell = el('td', 'detail');
      cell.colSpan = 3;
      cell.appendChild(details(f, index));
      detailRow.appendChild(cell);
      row.after(detailRow);
      row.classList.add('open');
      open[index] = true;
    }
    nameCell.appendChild(button(f.n, 'name', toggle));
    if (open[index]) toggle();
  }

  // One file's details: its paths, warnings, report lines, differences and trees.
  function details(f, index) {
    var box = el('div', 'file-details');
    if (f.c !== undefined) box.appendChild(el('div', 'paths', 'current:  ' + f.c));
    if (f.b !== undefined) box.appendChild(el('div', 'paths', 'baseline: ' + f.b + (f.v !== undefined ? ' (the variant ' + f.v + ')' : '')));
    (f.w || []).forEach(function (w) { box.appendChild(el('div', 'warning', 'warning: ' + w)); });
    if (f.o !== undefined) box.appendChild(el('div', 'note', 'note: ' + f.o));
    if (f.p !== undefined) box.appendChild(el('pre', 'report', f.p.join('\n')));
    if (f.x !== undefined && f.x.d !== undefined) box.appendChild(histogram(f.x.d, 'file'));
    if (f.x !== undefined && f.x.found > 0) box.appendChild(differences(f.x, data.histories[index] || null));
    if (f.z !== undefined) box.appendChild(trees(f));
    return box;
  }

  // A file's trees come packed (raw deflate, in base64) and are unpacked by the browser the
  // first time the file is opened; the box says when they are there (data-ready).
  function unpack(packed) {
    var text = atob(packed), bytes = new Uint8Array(text.length);
    for (var at = 0; at < text.length; ++at) bytes[at] = text.charCodeAt(at);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Response(stream).text().then(JSON.parse);
  }
  function trees(f) {
    var box = el('div', f.s === NEW ? 'trees single' : 'trees');
    function ready() {
      box.textContent = '';
      fillTrees(box, f);
      box.dataset.ready = 'yes';
    }
    if (f.t !== undefined) {
      ready();
      return box;
    }
    box.appendChild(el('p', 'unpacking', 'unpacking the trees\u2026'));
    var unpacked;
    try { unpacked = unpack(f.z); } catch (e) { unpacked = Promise.reject(e); }
    unpacked.then(function (t) { f.t = t; ready(); }, function () {
      box.textContent = '';
      box.appendChild(el('p', 'missing', 'this browser cannot unpack the trees (it lacks DecompressionStream); ' +
                                         'kexstats show prints them'));
      box.dataset.ready = 'no';
    });
    return box;
  }

  // iHistories: the baseline's history of its numbers by path, when it has one.
  function differences(x, histories) {
    var box = el('div', 'differences');
    box.appendChild(el('div', 'summary', plural(x.found, 'difference', 'differences') + ': ' + x.counted + ' counted, ' +
                                          x.notChecked + ' not compared by the library\u2019s check' +
                                          (x.allowed ? ', ' + x.allowed + ' let through' : '')));
    var table = el('table', 'diffs');
    var head = el('tr');
    var headings = ['labelled path', 'kind', 'current', 'baseline', 'abs delta', 'rel delta', 'note'];
    if (histories !== null) headings.push('history');
    headings.forEach(function (h) {
      head.appendChild(el('th', null, h));
    });
    table.appendChild(head);
    box.appendChild(table);
    var shownRows = 0;
    var more = el('div');
    box.appendChild(more);
    function showMore() {
      var end = Math.min(x.kept.length, shownRows + DIFF_PAGE);
      for (; shownRows < end; ++shownRows) table.appendChild(differenceRow(x.kept[shownRows], histories));
      more.textContent = '';
      var left = x.kept.length - shownRows;
      if (left > 0) more.appendChild(button(left + ' more', 'more', showMore));
      else if (x.found > x.kept.length)
        more.appendChild(el('div', 'summary', (x.found - x.kept.length) +
                                              ' more not in this report (kexstats diff lists them all)'));
    }
    showMore();
    return box;
  }
  function sideCell(cls, path, type, value) {
    var td = el('td', cls);
    if (path === null) return td;
    td.appendChild(el('span', 'type', type));
    td.appendChild(document.createTextNode(' '));
    td.appendChild(el('span', 'value', value));
    td.title = path;
    return td;
  }
  function differenceRow(d, histories) {
    var row = el('tr', d[10] === 0 ? 'diff' : 'diff unchecked');
    row.appendChild(el('td', 'where', d[0]));
    row.appendChild(el('td', 'kind', KINDS[d[1]] + (d[12] > 0 ? ' (with ' + plural(d[12], 'item', 'items') + ' below)' : '')));
    row.appendChild(sideCell('current', d[2], d[3], d[4]));
    row.appendChild(sideCell('baseline', d[5], d[6], d[7]));
    row.appendChild(el('td', 'abs', number(d[8])));
    row.appendChild(el('td', 'rel', number(d[9])));
    var allowance = ALLOWANCES[d[11]] + (d[13] !== null ? d[13] : '');
    row.appendChild(el('td', 'note', [VIEWS[d[10]], allowance].filter(Boolean).join('; ')));
    if (histories !== null) {
      var cell = el('td', 'history');
      if (d[1] === NUMBER && d[5] !== null && histories.p.hasOwnProperty(d[5]))
        cell.appendChild(historyChart(histories.v, histories.p[d[5]], d[4]));
      row.appendChild(cell);
    }
    return row;
  }

  // A line chart of a baseline's number over its committed versions (each point [version,
  // value's text]), the current value last.
  function historyChart(versions, points, current) {
    var width = 150, height = 34, pad = 4;
    var values = points.map(function (p) { return Number(p[1]); }).concat([Number(current)]);
    var finite = values.filter(function (v) { return v !== null && isFinite(v); });
    var low = Math.min.apply(null, finite), high = Math.max.apply(null, finite);
    var step = (width - 2 * pad) / Math.max(1, values.length - 1);
    function y(v) { return high === low ? height / 2 : pad + (height - 2 * pad) * (high - v) / (high - low); }
    var chart = svg('svg', { 'class': 'history', width: width, height: height, viewBox: '0 0 ' + width + ' ' + height, role: 'img' });
    hover(chart, 'the baseline\u2019s value over ' + plural(points.length, 'version', 'versions') + ', then the current value');
    var line = [];
    values.forEach(function (v, at) { if (v !== null && isFinite(v)) line.push((pad + at * step) + ',' + y(v)); });
    chart.appendChild(svg('polyline', { points: line.join(' '), 'class': 'line' }));
    values.forEach(function (v, at) {
      if (v === null || !isFinite(v)) return;
      var last = at === values.length - 1;
      var point = svg('circle', { cx: pad + at * step, cy: y(v), r: 3, 'class': last ? 'point current' : 'point' });
      var version = last ? null : versions[points[at][0]];
      chart.appendChild(hover(point, last ? 'current (not accepted): ' + current
                                          : version[0] + ' ' + version[1] + ': ' + points[at][1]));
    });
    return chart;
  }

  // The two trees side by side; a new file's tree alone.
  function fillTrees(box, f) {
    var kept = f.x === undefined ? [] : f.x.kept;
    [0, 1].forEach(function (side) {
      if (side === 1 && f.s === NEW) return;
      var column = el('div', 'tree-column ' + (side ? 'baseline' : 'current'));
      column.appendChild(el('h4', null, side ? 'baseline' : 'current'));
      if (f.t[side] === null) column.appendChild(el('p', 'missing', 'the file no longer reads as a stats file'));
      else {
        var ul = el('ul', 'tree');
        ul.appendChild(item(f.t[side], '/', marks(kept, side)));
        column.appendChild(ul);
      }
      box.appendChild(column);
    });
  }
  // The paths of one side's differences (with their kinds) and every ancestor of them.
  function marks(kept, side) {
    var m = { kind: {}, above: {}, any: false };
    kept.forEach(function (d) {
      var path = d[2 + 3 * side];
      if (path === null) return;
      m.any = true;
      m.kind[path] = d[1];
      for (var at = path.lastIndexOf('/'); at > 0; at = path.lastIndexOf('/')) {
        path = path.substring(0, at);
        m.above[path] = true;
      }
      m.above['/'] = true;
    });
    return m;
  }
  function childPath(path, position) { return (path === '/' ? '' : path) + '/' + position; }
  function touched(m, path) { return m.above[path] === true || m.kind.hasOwnProperty(path); }

  function item(node, path, m) {
    var li = el('li');
    li.dataset.path = path;
    var row = el('div', 'row');
    var toggle = el('span', 'toggle', node[2] ? '\u25B8' : '');
    var line = el('span', 'item');
    [el('span', 'path', path), el('span', 'type', node[0]), el('span', 'value', node[1])].forEach(function (part, at) {
      if (at > 0) line.appendChild(document.createTextNode(' '));
      line.appendChild(part);
    });
    if (m.kind.hasOwnProperty(path)) {
      line.classList.add('changed', 'kind-' + m.kind[path]);
      line.title = KINDS[m.kind[path]];
    }
    row.appendChild(toggle);
    row.appendChild(line);
    li.appendChild(row);
    if (!node[2]) return li;
    row.classList.add('branch');
    var children = null;
    function flip() {
      if (children === null) {
        children = el('ul');
        fillChildren(children, node[2], path, m);
        li.appendChild(children);
      } else children.hidden = !children.hidden;
      toggle.textContent = children.hidden ? '\u25B8' : '\u25BE';
      li.classList.toggle('open', !children.hidden);
    }
    row.addEventListener('click', flip);
    if (path === '/' || m.above[path]) flip();
    return li;
  }
  // A list of children; in a tree with differences, a stretch of more than FOLD_RUN siblings
  // without any is folded into one line that unfolds on a click.
  function fillChildren(ul, kids, path, m) {
    var position = 0, stretch = [];
    function flush() {
      if (stretch.length > FOLD_RUN) {
        var folded = stretch, fold = el('li', 'fold');
        fold.appendChild(button(plural(folded.length, 'unchanged item', 'unchanged items'), 'unfold', function () {
          folded.forEach(function (s) { ul.insertBefore(item(s[0], s[1], m), fold); });
          fold.remove();
        }));
        ul.appendChild(fold);
      } else stretch.forEach(function (s) { ul.appendChild(item(s[0], s[1], m)); });
      stretch = [];
    }
    kids.forEach(function (kid) {
      if (typeof kid === 'number') {
        flush();
        ul.appendChild(el('li', 'omitted', plural(kid, 'item', 'items') + ' not in this report (kexstats show lists them)'));
        position += kid;
        return;
      }
      var p = childPath(path, ++position);
      if (m.any && !touched(m, p)) stretch.push([kid, p]);
      else {
        flush();
        ul.appendChild(item(kid, p, m));
      }
    });
    flush();
  }

  render();
})();
