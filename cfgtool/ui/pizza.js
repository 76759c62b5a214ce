// The radial menu element <pizza-menu>: its option children in sectors of
// a circle, the sector under the pointer selected, the selection drawn with
// the bands and the centre disc on a canvas.
'use strict';

// Sector of a point (x, y) of a w x h box split into n sectors, counted
// clockwise on the screen from the positive x axis; -1 outside the circle.
function pieIndexAt(x, y, w, h, n) {
  const r = Math.min(w, h) / 2;
  const dx = x - w / 2;
  const dy = y - h / 2;
  let angle = Math.atan2(dy, dx) * 180 / Math.PI;
  if (angle < 0)
    angle += 360;
  if (!(n > 0) || Math.hypot(dx, dy) >= r)
    return -1;
  return Math.min(n - 1, Math.floor(angle / (360 / n)));
}

// The sector one notch on from `index` (none: 0): direction 1 clockwise,
// any other counterclockwise.
function turnIndex(index, direction, n) {
  const from = index >= 0 ? index : 0;
  return direction === 1 ? (from + 1) % n : (from - 1 + n) % n;
}

// A point well inside sector `index`, where a pointer selects it.
function pointInSector(index, n, w, h) {
  const angle = (index * 360 + 10) / n * Math.PI / 180;
  const distance = Math.min(w, h) / 4;
  return { x: w / 2 + Math.cos(angle) * distance, y: h / 2 + Math.sin(angle) * distance };
}

// "0 #3282F6, 0.95 #FFF" as [[0, '#3282F6'], [0.95, '#FFF']].
function colourStops(text) {
  const stops = [];
  for (const part of String(text).split(',')) {
    const [offset, colour] = part.trim().split(/\s+/);
    const at = parseFloat(offset);
    if (colour && at >= 0 && at <= 1)
      stops.push([at, colour]);
  }
  return stops;
}

const PizzaBase = typeof HTMLElement !== 'undefined' ? HTMLElement : class {};

class PizzaElement extends PizzaBase {
  connectedCallback() {
    if (this.block)
      return;
    // One block in the style set "pizza" holds the canvas and the options.
    const block = document.createElement('div');
    block.className = 'pizza';
    const canvas = document.createElement('canvas');
    block.appendChild(canvas);
    while (this.firstChild)
      block.appendChild(this.firstChild);
    this.appendChild(block);
    this.block = block;
    this.canvas = canvas;
    this.lastPoint = null;

    const style = getComputedStyle(block);
    this.bandWidth = parseFloat(style.getPropertyValue('--band-width')) || 2;
    this.bandColor = style.getPropertyValue('--band-color').trim() || 'white';
    this.hoverStops = colourStops(style.getPropertyValue('--hover-color'));
    this.spaceRadius = parseFloat(style.getPropertyValue('--space-radius')) || 10;

    const at = ev => {
      const box = block.getBoundingClientRect();
      return { x: ev.clientX - box.left, y: ev.clientY - box.top };
    };
    block.addEventListener('mouseenter', ev => { this.lastPoint = at(ev); });
    block.addEventListener('mousemove', ev => { this.lastPoint = at(ev); });
    block.addEventListener('mouseleave', () => { this.lastPoint = null; });
    block.addEventListener('click', ev => this.clicked(at(ev)));
    this.timer = setInterval(() => this.updatePieState(), 100);
    this.requestPaint();
  }

  disconnectedCallback() {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  get size() {
    const n = parseInt(this.getAttribute('size'), 10);
    return n > 0 ? n : this.options().length;
  }

  options() {
    return this.block ? Array.from(this.block.querySelectorAll(':scope > [role=option]')) : [];
  }

  selectedOption() {
    return this.options().find(o => o.classList.contains('selected')) || null;
  }

  box() {
    return { w: this.block.clientWidth, h: this.block.clientHeight };
  }

  getPieIndex(point = this.lastPoint) {
    if (!point || !this.block)
      return -1;
    const { w, h } = this.box();
    return pieIndexAt(point.x, point.y, w, h, this.size);
  }

  turn(direction) {
    const selected = this.selectedOption();
    const index = turnIndex(selected ? Number(selected.getAttribute('value')) : 0, direction, this.size);
    const { w, h } = this.box();
    this.lastPoint = pointInSector(index, this.size, w, h);
    // Selected now, not at the next poll: a notch that follows within the
    // poll's interval turns on from here.
    this.updatePieState();
  }

  select(index) {
    const options = this.options();
    options.forEach(o => { o.classList.remove('selected'); o.removeAttribute('selected'); });
    if (index >= 0 && index < options.length)
      options[index].classList.add('selected');
    this.requestPaint();
  }

  updatePieState() {
    const selected = this.selectedOption();
    const before = selected ? Number(selected.getAttribute('value')) : -1;
    const now = this.getPieIndex();
    if (before === now)
      return;
    this.select(now);
  }

  clicked(point) {
    const index = this.getPieIndex(point);
    this.select(index);
    if (index !== -1)
      this.dispatchEvent(new Event('toggleconfig', { bubbles: true, cancelable: true }));
  }

  requestPaint() {
    if (this.paintRequested)
      return;
    this.paintRequested = true;
    requestAnimationFrame(() => {
      this.paintRequested = false;
      const { w, h } = this.box();
      if (this.canvas.width !== w || this.canvas.height !== h) {
        this.canvas.width = w;
        this.canvas.height = h;
      }
      this.drawForeground(this.canvas.getContext('2d'));
    });
  }

  drawForeground(gfx) {
    const { w, h } = this.box();
    const n = this.size;
    const r = Math.min(w, h) / 2;
    const cx = w / 2;
    const cy = h / 2;
    const step = 2 * Math.PI / n;
    gfx.clearRect(0, 0, w, h);
    const selected = this.selectedOption();
    const index = selected ? this.options().indexOf(selected) : -1;
    if (index >= 0) {
      const hover = gfx.createRadialGradient(cx, cy, w / 2, cx, cy, w);
      for (const [offset, colour] of this.hoverStops)
        hover.addColorStop(offset, colour);
      gfx.fillStyle = hover;
      gfx.beginPath();
      gfx.moveTo(cx, cy);
      gfx.arc(cx, cy, r, index * step, (index + 1) * step);
      gfx.closePath();
      gfx.fill();
    }
    gfx.strokeStyle = this.bandColor;
    gfx.lineWidth = this.bandWidth;
    for (let i = 0; i < n; ++i) {
      for (const angle of [i * step, (i + 1) * step]) {
        gfx.beginPath();
        gfx.moveTo(cx, cy);
        gfx.lineTo(cx + Math.cos(angle) * r, cy + Math.sin(angle) * r);
        gfx.stroke();
      }
    }
    gfx.fillStyle = this.bandColor;
    gfx.beginPath();
    gfx.arc(cx, cy, this.spaceRadius, 0, 2 * Math.PI);
    gfx.fill();
  }
}

// The menu element of a configuration: option k (value k) in sector k,
// carrying its item's name and actions.
function pizzaOf(config) {
  const pizza = document.createElement('pizza-menu');
  pizza.id = 'pizza';
  config.settings.forEach((item, k) => {
    const option = document.createElement('div');
    option.setAttribute('role', 'option');
    option.setAttribute('value', String(k));
    option.setAttribute('name', item.name);
    option.setAttribute('leftturn', JSON.stringify(item.leftturn));
    option.setAttribute('rightturn', JSON.stringify(item.rightturn));
    const content = document.createElement('div');
    const name = document.createElement('p');
    name.textContent = item.name;
    content.appendChild(name);
    option.appendChild(content);
    pizza.appendChild(option);
  });
  return pizza;
}

if (typeof customElements !== 'undefined')
  customElements.define('pizza-menu', PizzaElement);

if (typeof module !== 'undefined')
  module.exports = { pieIndexAt, turnIndex, pointInSector, colourStops };
