// The 3-D view of one flight, as corvane-sim --html writes it: bodies, vessels and pulses with
// their labels (never overlapping) and tracks, each vessel's +z axis (its aim) as an arrow that
// shows whether it faces an object it looked up, optionally the line to what it faces, and each
// one's aim errors; a timeline in the flight's time with play, pause, step, speed and the
// flight's events; a choice of the object to centre on; orbit, zoom and pan; a click selects an
// object (its panel), keys play, step and zoom; a scale bar, an optional ecliptic grid and axes,
// and bodies drawn to their radius when close. The view's state lives in the address's fragment.
//
// Positions stay in double precision (the flight's JSON numbers as JavaScript numbers); what
// reaches the GPU is each position minus the centre object's, so that detail near the centre
// survives at any distance from the origin (1e6 m to 1e13 m and beyond).
//
// The page reports on itself, for a person and for the tests alike: <html data-view-state> is
// "loading", then "ready", "no-webgl" or "failed"; guard.js counts errors in data-view-errors;
// data-view-lit-pixels counts the canvas's pixels that are not background (with ?lit-pixels in
// the address, or countLitPixels called: it reads the whole canvas back); #view-summary holds
// what was drawn at load as JSON (the objects, and their positions at sampled steps), and
// #view-state the current step, centre, aims and camera after every change. The picking pass
// (View.pick) draws the markers and arrows again with ids for colours and reads them back, so
// that a test sees where each one landed.
(function () {
  'use strict';

  const THREE = window.CorvaneThree;
  const guard = window.corvaneView;
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);

  const LABEL_LIMIT = 200;      // more objects than this: only bodies, scenario vessels, focus and centre
  const SAMPLE_COUNT = 8;       // evenly spaced steps in the summary, besides first, last and events
  const ARROW_FRACTION = 0.08;  // an arrow's longest length, of the camera's distance from the centre
  const FACING_LIMIT = 1e-3;    // an arrow within this (rad) of an object it looked up faces it
  const AIM_LIST_LIMIT = 12;    // vessels listed by name in the aims panel
  const AIMED_COLOUR = 0x7dffa8;     // an arrow that faces an object its vessel looked up
  const UNAIMED_COLOUR = 0xff7043;   // one that faces none of them
  const TARGET_COLOUR = 0xf2f4ff;
  const BACKGROUND = 0x0b0e17;
  const PALETTE = [0x4e9af1, 0xff7b5c, 0x5cd68a, 0xc08cff, 0xffb347, 0x39d0d8, 0xf78fd0, 0xd6d65c];
  const BODY_COLOUR = 0x9aa6b8;
  const SUN_COLOUR = 0xffcc33;
  const PULSE_COLOUR = 0xff5c8a;
  const GRID_HALF = 10;         // the grid's lines on each side of the middle one
  // The mean radii (m) of the major bodies, by name: a body of one of these names, whose
  // scenario line gives no radius of its own, is drawn as a sphere of that radius once it spans
  // more than its marker on the picture.
  const BODY_RADII = new Map([
    ['Sun', 6.957e8], ['Mercury', 2.4397e6], ['Venus', 6.0518e6], ['Earth', 6.371e6], ['Moon', 1.7374e6],
    ['Mars', 3.3895e6], ['Phobos', 1.11e4], ['Deimos', 6.2e3], ['Jupiter', 6.9911e7], ['Io', 1.8216e6],
    ['Europa', 1.5608e6], ['Ganymede', 2.6341e6], ['Callisto', 2.4103e6], ['Saturn', 5.8232e7], ['Titan', 2.5747e6],
    ['Uranus', 2.5362e7], ['Neptune', 2.4622e7], ['Triton', 1.3534e6], ['Pluto', 1.1883e6], ['Charon', 6.06e5],
  ]);
  const SPHERE_FROM_PIXELS = 6.5;  // a body's radius on the picture (px) from which its sphere shows

  // ---- Text ----

  // A name as a label shows it: every control character written out as \xNN (or \u{...}), so
  // that a name cannot break a line or hide text; everything else as it is. Labels are set as
  // text (textContent), never as markup.
  function visibleText(text) {
    // eslint-disable-next-line no-control-regex -- control characters are what it looks for
    return String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, (c) => {
      const code = c.charCodeAt(0);
      return code < 0x100 ? '\\x' + code.toString(16).toUpperCase().padStart(2, '0') : '\\u{' + code.toString(16) + '}';
    });
  }

  // A name inside a longer text (an option, the readout, a tooltip): isolated, so that
  // right-to-left text or a direction override in it cannot reorder the text around it.
  function isolated(text) {
    return '\u2068' + text + '\u2069';
  }

  function number(value) {
    if (Math.abs(value) >= 1e6 || (value !== 0 && Math.abs(value) < 1e-3)) {
      return value.toExponential(3);
    }
    return String(Math.round(value * 1000) / 1000);
  }

  function metres(value) {
    const units = [[1e12, 'Tm'], [1e9, 'Gm'], [1e6, 'Mm'], [1e3, 'km']];
    for (const [size, unit] of units) {
      if (Math.abs(value) >= size) {
        return (value / size).toPrecision(3) + ' ' + unit;
      }
    }
    return value.toPrecision(3) + ' m';
  }

  // The scenario's dates are modified Julian dates in Terrestrial Time (TT), the scale of the
  // ephemeris; the view shows them in TT, labelled so: exact at any date, where UTC would need
  // the table of leap seconds. UTC is TT less 32.184 s and the leap seconds: 69.184 s from
  // 2017-01-01 on, which the date's tooltip gives.
  const TT_MINUS_UTC = 69.184;          // s, from 2017-01-01 00:00:00 UTC (MJD 57754) on
  const TT_MINUS_UTC_SINCE = 57754 + TT_MINUS_UTC / 86400;  // that day's start, in TT

  // The calendar date and time of day of a modified Julian date, to the second, in its own time
  // scale ("2027-02-19 00:10:00"); null where the date is beyond what a Date holds.
  function dateText(mjd) {
    const milliseconds = Math.round((mjd - 40587) * 86400) * 1000;  // MJD 40587 is 1970-01-01
    const date = new Date(milliseconds);
    if (!Number.isFinite(date.getTime())) {
      return null;
    }
    return date.toISOString().replace('T', ' ').replace(/\.\d+Z$/, '');
  }

  // ---- The flight's data ----

  // Reads the JSON corvane-sim wrote (format 2). Each frame is one kept step:
  //   [step, time, focus id (-1: none), object count, then per object in id order its global
  //    position x, y, z (m) and, for a vessel, its +z axis x, y, z]
  // An object exists from the first frame whose count includes its id.
  function readFlight(data) {
    if (!data || data.format !== 2 || !Array.isArray(data.objects) || !Array.isArray(data.frames)) {
      throw new Error('the flight data is not in format 2');
    }
    const objects = data.objects.map((object, index) => {
      if (object.id !== index) {
        throw new Error('object ' + index + ' has id ' + object.id);
      }
      const body = object.class === 'body';
      const pulse = !body && object.inFlight === true;
      return {
        id: object.id,
        name: String(object.name),
        // Pulses share their name: the id tells them apart, in every label, readout and list.
        label: visibleText(object.name) + (pulse ? ' #' + object.id : ''),
        className: String(object.class),
        body: body,
        pulse: pulse,
        made: object.made,
        reference: typeof object.reference === 'string' ? object.reference : null,
        radius: body && Number.isFinite(object.radius) && object.radius > 0 ? object.radius : null,  // m, as its scenario gave it
        referenceId: -1,   // the body its state is given against, once found by name
        firstFlown: null,  // the step of its first after-step callback: before it, it is not aimed yet
        lookedUp: [],      // the names its callbacks looked up
        offset: 0,
        firstFrame: -1,
        colour: 0,
      };
    });
    let offset = 0;
    let vesselIndex = 0;
    for (const object of objects) {
      object.offset = offset;
      offset += object.body ? 3 : 6;
      if (object.body) {
        object.colour = object.name === 'Sun' ? SUN_COLOUR : BODY_COLOUR;
      } else {
        object.colour = object.pulse ? PULSE_COLOUR : PALETTE[vesselIndex++ % PALETTE.length];
      }
    }
    const frames = data.frames.map((row, index) => {
      const count = row[3];
      const size = count > 0 ? objects[count - 1].offset + (objects[count - 1].body ? 3 : 6) : 0;
      if (!(count >= 0 && count <= objects.length) || row.length !== 4 + size) {
        throw new Error('frame ' + index + ' (step ' + row[0] + ') does not hold its ' + count + ' objects');
      }
      for (let id = 0; id < count; ++id) {
        if (objects[id].firstFrame < 0) {
          objects[id].firstFrame = index;
        }
      }
      return { step: row[0], time: row[1], focus: row[2], count: count, values: Float64Array.from(row.slice(4)) };
    });
    if (frames.length === 0) {
      throw new Error('the flight data holds no step');
    }
    const frameOfStep = new Map(frames.map((frame, index) => [frame.step, index]));
    const events = (data.events || []).filter((event) => frameOfStep.has(event.step));
    // The oldest object of each name: what a lookup of the name finds, once it exists.
    const oldestByName = new Map();
    for (const object of objects) {
      if (!oldestByName.has(object.name)) {
        oldestByName.set(object.name, object.id);
      }
    }
    for (const object of objects) {
      if (object.reference !== null && oldestByName.has(object.reference)) {
        object.referenceId = oldestByName.get(object.reference);
      }
    }
    for (const vessel of Array.isArray(data.vessels) ? data.vessels : []) {
      const object = objects[vessel.id];
      if (object && !object.body) {
        object.firstFlown = Number.isInteger(vessel.firstFlown) ? vessel.firstFlown : null;
        object.lookedUp = (vessel.lookedUp || []).map((name) => ({
          name: String(name), id: oldestByName.has(String(name)) ? oldestByName.get(String(name)) : -1,
        }));
      }
    }
    return {
      title: String(data.title || 'corvane-sim'),
      startMjd: Number.isFinite(data.startMjd) ? data.startMjd : null,
      stepLength: data.stepLength,
      stepsFlown: data.stepsFlown,
      stepsRecorded: data.stepsRecorded,
      thinned: Boolean(data.thinned),
      budgetBytes: data.budgetBytes,
      sizeBytes: data.sizeBytes,
      objects: objects,
      frames: frames,
      frameOfStep: frameOfStep,
      events: events,
    };
  }

  // The global position (m) of an object at a frame, or null where it does not exist yet.
  function positionAt(flight, frameIndex, id) {
    const frame = flight.frames[frameIndex];
    if (id < 0 || id >= frame.count) {
      return null;
    }
    const at = flight.objects[id].offset;
    return [frame.values[at], frame.values[at + 1], frame.values[at + 2]];
  }

  // The direction of a vessel's +z axis (global, unit) at a frame; null for a body or before it exists.
  function axisAt(flight, frameIndex, id) {
    const frame = flight.frames[frameIndex];
    if (id < 0 || id >= frame.count || flight.objects[id].body) {
      return null;
    }
    const at = flight.objects[id].offset + 3;
    return [frame.values[at], frame.values[at + 1], frame.values[at + 2]];
  }

  // The last frame whose time is at most time.
  function frameAtTime(flight, time) {
    let low = 0;
    let high = flight.frames.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (flight.frames[middle].time <= time) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // The frame of the last kept step at or before step.
  function frameAtStep(flight, step) {
    let low = 0;
    let high = flight.frames.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (flight.frames[middle].step <= step) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // ---- Failing readably ----

  function showMessage(text, state) {
    const box = byId('view-message');
    box.textContent = text;
    box.hidden = false;
    root.setAttribute('data-view-state', state);
  }

  // A page that shows no view keeps its message and its title, and none of the controls that
  // would do nothing.
  function dropControls() {
    for (const id of ['view-legend', 'view-timeline', 'view-readout', 'view-aims', 'view-scale']) {
      byId(id).hidden = true;
    }
  }

  // Beyond this distance from the origin (m) the view cannot draw: the camera's distance is
  // squared on the way (past about 1e154 m it loses its angle, and at 1.7e308 m it is not a
  // number), and a position's detail is gone long before.
  const DRAWABLE_RANGE = 1e150;

  // Why the view cannot draw the flight, or null if it can: a number of the data that is not
  // finite (JSON holds it as null), or a position beyond DRAWABLE_RANGE.
  function undrawable(data, flight) {
    let farthest = 0;
    let where = null;
    for (let index = 0; index < data.frames.length; ++index) {
      const row = data.frames[index];
      for (let i = 1; i < row.length; ++i) {
        if (typeof row[i] !== 'number' || !Number.isFinite(row[i])) {
          const at = objectOfValue(flight, row[3], i - 4);
          return 'at step ' + row[0] + ' ' + (i === 1 ? 'the time' : at ? 'a coordinate of ' + isolated(at.label) +
            ' (id ' + at.id + ')' : 'a number') + ' is not a finite number (' + JSON.stringify(row[i]) + ' in the data)';
        }
      }
      const frame = flight.frames[index];
      for (let id = 0; id < frame.count; ++id) {
        const at = flight.objects[id].offset;
        const reach = Math.max(Math.abs(frame.values[at]), Math.abs(frame.values[at + 1]), Math.abs(frame.values[at + 2]));
        if (reach > farthest) {
          farthest = reach;
          where = { step: frame.step, id: id };
        }
      }
    }
    if (farthest > DRAWABLE_RANGE) {
      return 'its positions reach ' + farthest.toExponential(3) + ' m from the origin (' +
        isolated(flight.objects[where.id].label) + ', id ' + where.id + ', at step ' + where.step +
        '), and the view draws positions up to ' + DRAWABLE_RANGE.toExponential(0) + ' m from it';
    }
    return null;
  }

  // The object a frame's value belongs to (its position or axis), by the value's index after
  // the frame's four leading fields.
  function objectOfValue(flight, count, index) {
    for (let id = 0; id < Math.min(count, flight.objects.length); ++id) {
      const object = flight.objects[id];
      if (index >= object.offset && index < object.offset + (object.body ? 3 : 6)) {
        return object;
      }
    }
    return null;
  }

  // ---- The view ----

  function View(flight) {
    this.flight = flight;
    this.frame = flight.frames.length - 1;
    this.centre = { follow: true, id: -1 };  // follow: the focus vessel of the current frame
    this.playing = false;
    this.playTime = flight.frames[this.frame].time;
    this.speed = 1;
    this.targetLines = false;
    this.litPixels = -1;
    this.drawnCentre = null;  // the centre's global position the buffers were last filled for
    this.needsDraw = true;
    this.lastFragment = '';
    this.hoverId = -1;       // the object under the pointer, whose label shows whatever it overlaps
    this.aims = new Map();   // per vessel at the current frame: see aimsAt
    this.selected = -1;      // the object clicked on, whose panel shows; -1: none
    this.trackMode = 'auto';  // what the tracks are drawn against: see trackLayout
  }

  // The id of the object the view is centred on at the current frame: the chosen one, or the
  // focus vessel (the first object if there is none).
  View.prototype.centreId = function () {
    if (!this.centre.follow) {
      return this.centre.id;
    }
    const focus = this.flight.frames[this.frame].focus;
    return focus >= 0 ? focus : 0;
  };

  View.prototype.centrePosition = function () {
    return positionAt(this.flight, this.frame, this.centreId()) || [0, 0, 0];
  };

  // Scene coordinates of a global position: relative to the centre, in double precision, and
  // mirrored in z, so that seen from +y the picture has x to the right and z up, as the SVG's
  // default plane, and keeps the simulator's handedness.
  function toScene(position, centre, out, at) {
    out[at] = position[0] - centre[0];
    out[at + 1] = position[1] - centre[1];
    out[at + 2] = -(position[2] - centre[2]);
  }

  View.prototype.build = function () {
    const flight = this.flight;
    const container = byId('view-scene');
    const width = window.innerWidth || 800;
    const height = window.innerHeight || 600;

    // Throws where WebGL is missing or turned off; the caller shows why.
    this.renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    this.renderer.setSize(width, height);
    this.renderer.setClearColor(BACKGROUND, 1);
    container.appendChild(this.renderer.domElement);
    this.labelRenderer = new THREE.CSS2DRenderer();
    this.labelRenderer.setSize(width, height);
    const overlay = this.labelRenderer.domElement;
    overlay.style.position = 'absolute';
    overlay.style.top = '0';
    overlay.style.left = '0';
    overlay.className = 'label-overlay';
    container.appendChild(overlay);
    this.overlay = overlay;

    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(45, width / height, 1, 1e7);
    this.controls = new THREE.OrbitControls(this.camera, overlay);
    this.controls.enableDamping = false;
    this.controls.minDistance = 1;
    this.controls.maxDistance = 1e16;
    this.controls.zoomSpeed = 1.5;
    this.controls.addEventListener('change', () => {
      this.needsDraw = true;
    });

    // Markers: one set of points per kind, of constant size on screen; each point also carries
    // its object's id as a colour, for the picking pass.
    const shapes = { body: makeSprite('circle'), vessel: makeSprite('square'), pulse: makeSprite('diamond') };
    this.markers = {};
    for (const kind of ['body', 'vessel', 'pulse']) {
      const members = flight.objects.filter((object) => kindOf(object) === kind);
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(members.length * 3), 3));
      geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(members.length * 3), 3));
      geometry.setAttribute('pick', new THREE.BufferAttribute(new Float32Array(members.length * 3), 3));
      const size = kind === 'body' ? 13 : 10;
      const material = new THREE.PointsMaterial({
        size: size, sizeAttenuation: false, vertexColors: true, map: shapes[kind], alphaTest: 0.5, transparent: false,
      });
      const points = new THREE.Points(geometry, material);
      points.frustumCulled = false;
      points.renderOrder = 3;
      this.scene.add(points);
      this.markers[kind] = { points: points, members: members, pickMaterial: pickPointsMaterial(size, shapes[kind]) };
    }

    // Tracks: every object's path from its first step to the current one, thin and faint, each
    // drawn against a frame object: its point at each kept step minus the frame object's at
    // that step (see trackLayout), so that an orbit shows as the closed curve it is and not as
    // the spiral its body's own motion draws it out into. One buffer holds every track, a run
    // per frame object; within a run the segments lie in the order of their frames (those from
    // frame f - 1 to f, of every member that exists at f - 1, after all of the frames before),
    // so that a run's tracks up to any frame are its start: a step on appends, a step back
    // shortens (see drawTracks). No layout has more segments than every object's from every
    // frame, which the buffer is made for once.
    let segments = 0;
    for (let f = 1; f < flight.frames.length; ++f) {
      segments += flight.frames[f - 1].count;
    }
    this.trackPositions = new THREE.BufferAttribute(new Float32Array(Math.max(1, segments) * 6), 3);
    this.trackColours = new THREE.BufferAttribute(new Float32Array(Math.max(1, segments) * 6), 3);
    this.trackMaterial = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, opacity: 0.5 });
    this.objectColours = new Float32Array(flight.objects.length * 3);
    const colour = new THREE.Color();
    for (const object of flight.objects) {
      colour.setHex(object.colour).toArray(this.objectColours, object.id * 3);
    }
    this.trackRuns = [];  // a set of lines per run, kept and reused as layouts change
    this.trackLayoutKey = null;
    // Arrows and target lines: bands of triangles of a set width on screen, rebuilt each draw.
    const vessels = flight.objects.filter((object) => !object.body).length;
    this.arrows = makeBands(vessels * 9, 1);
    this.arrows.renderOrder = 2;
    this.scene.add(this.arrows);
    this.targets = makeBands(vessels * 6, 0.55);
    this.targets.renderOrder = 1;
    this.scene.add(this.targets);
    this.pickMeshMaterial = pickMeshMaterial();

    // Spheres of the bodies of known radius, made when first shown.
    this.sphereGeometry = makeSphere(64, 32);
    this.spheres = new Map();

    // The ecliptic grid (the plane y = 0, in lines a round distance apart) and the axes marker
    // (x, y and z from the centre, named), shown when asked for.
    this.showGrid = false;
    const gridLines = [];
    for (let k = -GRID_HALF; k <= GRID_HALF; ++k) {
      gridLines.push(k, 0, -GRID_HALF, k, 0, GRID_HALF, -GRID_HALF, 0, k, GRID_HALF, 0, k);
    }
    const gridGeometry = new THREE.BufferGeometry();
    gridGeometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(gridLines), 3));
    this.grid = new THREE.LineSegments(gridGeometry, new THREE.LineBasicMaterial({ color: 0x3a4560, transparent: true, opacity: 0.6 }));
    this.grid.frustumCulled = false;
    this.grid.visible = false;
    this.scene.add(this.grid);
    // Scene coordinates mirror z: the global +z axis points along the scene's -z.
    const axesGeometry = new THREE.BufferGeometry();
    axesGeometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1]), 3));
    axesGeometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array([1, 0.35, 0.35, 1, 0.35, 0.35, 0.4, 1, 0.4, 0.4, 1, 0.4,
      0.45, 0.6, 1, 0.45, 0.6, 1]), 3));
    this.axes = new THREE.LineSegments(axesGeometry, new THREE.LineBasicMaterial({ vertexColors: true }));
    this.axes.frustumCulled = false;
    this.axes.visible = false;
    this.axisLabels = ['x', 'y', 'z'].map((name, i) => {
      const element = document.createElement('div');
      element.className = 'label axis-label';
      element.textContent = '+' + name;
      const label = new THREE.CSS2DObject(element);
      label.position.set(i === 0 ? 1.08 : 0, i === 1 ? 1.08 : 0, i === 2 ? -1.08 : 0);
      label.visible = false;
      this.axes.add(label);
      return label;
    });
    this.scene.add(this.axes);

    // Labels, as text: of every object; in a crowded flight of the first LABEL_LIMIT bodies and
    // scenario vessels, and of any other object while it is the focus or the centre (see draw).
    this.labels = [];
    this.crowded = flight.objects.length > LABEL_LIMIT;
    for (const object of flight.objects) {
      if (!this.crowded || (!object.pulse && this.labels.length < LABEL_LIMIT)) {
        this.labels.push(this.makeLabel(object));
      }
    }
    this.labelled = new Map(this.labels.map((label) => [label.object.id, label]));
    measureLabels(this.labels);
    this.screen = new Float64Array(flight.objects.length * 3);  // per object: x, y (px), depth (m); depth 0: not drawn

    // A hidden label shows while the pointer is near its object.
    overlay.addEventListener('pointermove', (event) => {
      const id = this.objectNear(event.offsetX, event.offsetY, 12);
      if (id !== this.hoverId) {
        this.hoverId = id;
        this.needsDraw = true;
      }
    });
    // A click on an object selects it (a drag that orbits or pans does not); a double click
    // centres on it.
    let pressedAt = null;
    overlay.addEventListener('pointerdown', (event) => {
      pressedAt = [event.offsetX, event.offsetY];
    });
    overlay.addEventListener('click', (event) => {
      if (pressedAt && Math.hypot(event.offsetX - pressedAt[0], event.offsetY - pressedAt[1]) > 4) {
        return;
      }
      const id = this.objectNear(event.offsetX, event.offsetY, 12);
      if (id >= 0) {
        this.select(id);
      }
    });
    overlay.addEventListener('dblclick', (event) => {
      const id = this.objectNear(event.offsetX, event.offsetY, 12);
      if (id >= 0) {
        this.select(id);
        this.setCentre(String(id));
      }
    });
    overlay.addEventListener('pointerleave', () => {
      this.hoverId = -1;
      this.needsDraw = true;
    });
  };

  function kindOf(object) {
    return object.body ? 'body' : object.pulse ? 'pulse' : 'vessel';
  }

  function makeSprite(shape) {
    const size = 64;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = size;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.beginPath();
    if (shape === 'circle') {
      context.arc(size / 2, size / 2, size / 2 - 2, 0, 2 * Math.PI);
    } else if (shape === 'square') {
      context.rect(8, 8, size - 16, size - 16);
    } else {
      context.moveTo(size / 2, 2);
      context.lineTo(size - 2, size / 2);
      context.lineTo(size / 2, size - 2);
      context.lineTo(2, size / 2);
      context.closePath();
    }
    context.fill();
    return new THREE.CanvasTexture(canvas);
  }

  // A sphere of radius 1 as triangles, with its normals (for the shading towards the Sun).
  function makeSphere(around, down) {
    const positions = [];
    const point = (i, j) => {
      const theta = (i / around) * 2 * Math.PI;
      const phi = (j / down) * Math.PI;
      return [Math.sin(phi) * Math.cos(theta), Math.cos(phi), Math.sin(phi) * Math.sin(theta)];
    };
    for (let j = 0; j < down; ++j) {
      for (let i = 0; i < around; ++i) {
        const [a, b, c, d] = [point(i, j), point(i + 1, j), point(i, j + 1), point(i + 1, j + 1)];
        positions.push(...a, ...c, ...b, ...b, ...c, ...d);
      }
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(positions), 3));
    return geometry;
  }

  function makeBands(vertices, opacity) {
    const geometry = new THREE.BufferGeometry();
    for (const name of ['position', 'color', 'pick']) {
      geometry.setAttribute(name, new THREE.BufferAttribute(new Float32Array(Math.max(1, vertices) * 3), 3));
    }
    geometry.setDrawRange(0, 0);
    const material = new THREE.MeshBasicMaterial({
      vertexColors: true, side: THREE.DoubleSide, transparent: opacity < 1, opacity: opacity, depthWrite: opacity >= 1,
    });
    const mesh = new THREE.Mesh(geometry, material);
    mesh.frustumCulled = false;
    return mesh;
  }

  // The picking pass draws the same geometry with each object's id as its colour: id + 1 in
  // the red, green and blue bytes (0 is the background).
  function pickColour(id, out, at) {
    const n = id + 1;
    out[at] = ((n >> 16) & 255) / 255;
    out[at + 1] = ((n >> 8) & 255) / 255;
    out[at + 2] = (n & 255) / 255;
  }

  function pickPointsMaterial(size, map) {
    return new THREE.ShaderMaterial({
      uniforms: { size: { value: size }, map: { value: map } },
      vertexShader: 'attribute vec3 pick; varying vec3 vPick; uniform float size;\n' +
        'void main() { vPick = pick; gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); gl_PointSize = size; }',
      fragmentShader: 'varying vec3 vPick; uniform sampler2D map;\n' +
        'void main() { if (texture2D(map, vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y)).a < 0.5) discard; gl_FragColor = vec4(vPick, 1.0); }',
      depthTest: false, depthWrite: false,
    });
  }

  function pickMeshMaterial() {
    return new THREE.ShaderMaterial({
      vertexShader: 'attribute vec3 pick; varying vec3 vPick;\n' +
        'void main() { vPick = pick; gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }',
      fragmentShader: 'varying vec3 vPick; void main() { gl_FragColor = vec4(vPick, 1.0); }',
      side: THREE.DoubleSide, depthTest: false, depthWrite: false,
    });
  }

  View.prototype.makeLabel = function (object) {
    const element = document.createElement('div');
    element.className = 'label';
    // The name in an isolate of its own direction, as the panels show it: right-to-left text or
    // a direction override in a name cannot reorder the pulse's number after it.
    const name = document.createElement('bdi');
    name.dir = 'auto';
    name.textContent = visibleText(object.name);
    element.append(name, object.label.slice(name.textContent.length));
    const label = new THREE.CSS2DObject(element);
    // Bodies' names above right of their marker, vessels' below right: a vessel beside its
    // planet keeps a readable name.
    if (object.body) {
      label.center.set(-0.08, 1.1);
    } else {
      label.center.set(-0.08, -0.1);
    }
    label.object = object;
    label.size = null;  // [width, height] in px, once measured
    // In the page from the start, hidden until placed: every name is there as text.
    element.style.display = 'none';
    this.overlay.appendChild(element);
    this.scene.add(label);
    return label;
  };

  // Each label's size on the page (px), measured all at once (one layout), shown for that moment
  // only: the placing of labels needs it before they are first drawn.
  function measureLabels(labels) {
    for (const label of labels) {
      label.element.style.display = '';
    }
    for (const label of labels) {
      const box = label.element.getBoundingClientRect();
      label.size = [box.width, box.height];
    }
    for (const label of labels) {
      label.element.style.display = 'none';
    }
  }

  // The object drawn nearest to a point of the picture (px), within reach; -1 if none is.
  View.prototype.objectNear = function (x, y, reach) {
    let best = -1;
    let bestDistance = reach;
    for (let id = 0; id < this.flight.objects.length; ++id) {
      if (this.screen[id * 3 + 2] > 0) {
        const distance = Math.hypot(this.screen[id * 3] - x, this.screen[id * 3 + 1] - y);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = id;
        }
      }
    }
    return best;
  };

  // How each vessel aims at a frame: before its first after-step it is not aimed yet; after,
  // its aim error (mrad) towards each object it looked up that exists then, and the one it
  // faces: the least error, facing it when within FACING_LIMIT. A vessel that looked nothing up
  // faces whatever lies within FACING_LIMIT of its axis, if anything does.
  View.prototype.aimsAt = function (frameIndex) {
    const flight = this.flight;
    const frame = flight.frames[frameIndex];
    const aims = new Map();
    for (const object of flight.objects) {
      if (object.body || object.id >= frame.count) {
        continue;
      }
      const aimed = object.firstFlown !== null && frame.step >= object.firstFlown;
      const aim = { aimed: aimed, errors: [], faced: -1, facing: false };
      aims.set(object.id, aim);
      if (!aimed) {
        continue;
      }
      const position = positionAt(flight, frameIndex, object.id);
      const axis = axisAt(flight, frameIndex, object.id);
      for (const lookup of object.lookedUp) {
        if (lookup.id < 0 || lookup.id >= frame.count || lookup.id === object.id) {
          continue;
        }
        const angle = angleTo(axis, position, positionAt(flight, frameIndex, lookup.id));
        if (angle !== null) {
          aim.errors.push({ id: lookup.id, mrad: angle * 1e3 });
        }
      }
      if (aim.errors.length > 0) {
        const best = aim.errors.reduce((a, b) => (b.mrad < a.mrad ? b : a));
        aim.faced = best.id;
        aim.facing = best.mrad <= FACING_LIMIT * 1e3;
      } else if (object.lookedUp.length === 0) {
        aim.faced = this.aimedAt(frameIndex, object.id, position, axis);
        aim.facing = aim.faced >= 0;
      }
    }
    return aims;
  };

  // The angle (rad) between an axis and the direction from one point to another; null if they coincide.
  function angleTo(axis, from, to) {
    const d = [to[0] - from[0], to[1] - from[1], to[2] - from[2]];
    const length = Math.hypot(d[0], d[1], d[2]);
    if (!(length > 0)) {
      return null;
    }
    // atan2 of the cross and dot products: exact for small angles, where acos is not.
    const cross = Math.hypot(axis[1] * d[2] - axis[2] * d[1], axis[2] * d[0] - axis[0] * d[2], axis[0] * d[1] - axis[1] * d[0]);
    const dot = axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2];
    return Math.atan2(cross, dot);
  }

  // Fills every buffer for the current frame, centre and camera, and draws.
  View.prototype.draw = function () {
    const flight = this.flight;
    const frame = this.frame;
    const centre = this.centrePosition();
    const centreId = this.centreId();
    const focus = flight.frames[frame].focus;
    const scratch = [0, 0, 0];
    const distance = this.camera.position.distanceTo(this.controls.target);
    const width = this.renderer.domElement.width;
    const height = this.renderer.domElement.height;

    // Near and far planes follow the camera, so that the depth buffer spans what is in view
    // from a metre to the far side of the flight.
    this.camera.near = Math.max(1e-3, distance * 1e-6);
    this.camera.far = Math.max(distance * 1e3, (this.extent(frame, centre) + this.controls.target.length()) * 4);
    this.camera.updateProjectionMatrix();
    this.camera.updateMatrixWorld();

    // Where each object lands on the picture (px from the top left), and how far in front of
    // the camera it is (m; 0 where it does not exist or is behind the camera).
    const toScreen = new THREE.Vector3();
    const forward = new THREE.Vector3();
    this.camera.getWorldDirection(forward);
    const cameraPosition = this.camera.position;
    const screen = this.screen;
    screen.fill(0);
    const frameValues = flight.frames[frame].values;
    for (let id = 0; id < flight.frames[frame].count; ++id) {
      const at = flight.objects[id].offset;
      toScreen.set(frameValues[at] - centre[0], frameValues[at + 1] - centre[1], -(frameValues[at + 2] - centre[2]));
      const depth = (toScreen.x - cameraPosition.x) * forward.x + (toScreen.y - cameraPosition.y) * forward.y +
        (toScreen.z - cameraPosition.z) * forward.z;
      toScreen.project(this.camera);
      if (depth > 0) {
        screen[id * 3] = (toScreen.x + 1) / 2 * width;
        screen[id * 3 + 1] = (1 - toScreen.y) / 2 * height;
        screen[id * 3 + 2] = depth;
      }
    }
    // The length of a pixel (m) at a depth.
    const pixel = (depth) => 2 * Math.tan(this.camera.fov * Math.PI / 360) * depth / height;

    // Markers.
    for (const kind of Object.keys(this.markers)) {
      const { points, members } = this.markers[kind];
      const attributes = points.geometry.attributes;
      let drawn = 0;
      for (const object of members) {
        const position = positionAt(flight, frame, object.id);
        if (position) {
          toScene(position, centre, scratch, 0);
          attributes.position.array.set(scratch, drawn * 3);
          new THREE.Color(object.colour).toArray(attributes.color.array, drawn * 3);
          pickColour(object.id, attributes.pick.array, drawn * 3);
          ++drawn;
        }
      }
      for (const name of ['position', 'color', 'pick']) {
        attributes[name].needsUpdate = true;
      }
      points.geometry.setDrawRange(0, drawn);
    }

    this.drawTracks(frame, centre, distance);
    this.placeGrid(centre, distance);
    this.placeSpheres(frame, centre, pixel);

    // Arrows along each aimed vessel's +z axis, as wide bands with a head, in the plane facing
    // the camera: light and wide where it faces an object it looked up, orange and narrow where
    // it faces none. An arrow is at most ARROW_FRACTION of the camera's distance long, and never
    // longer, in space or on the picture, than the way to its vessel's nearest neighbour. And
    // the lines to what each one faces.
    this.aims = this.aimsAt(frame);
    const arrows = new Bands(this.arrows.geometry);
    const targets = new Bands(this.targets.geometry);
    const colour = new THREE.Color();
    const white = new THREE.Color(0xffffff);
    const direction = new THREE.Vector3();
    this.targetCount = 0;
    this.arrowsDrawn = 0;
    for (const [id, aim] of this.aims) {
      const object = flight.objects[id];
      const depth = screen[id * 3 + 2];
      if (!aim.aimed || !(depth > 0)) {
        continue;
      }
      const position = positionAt(flight, frame, id);
      const axis = axisAt(flight, frame, id);
      toScene(position, centre, scratch, 0);
      const start = new THREE.Vector3(scratch[0], scratch[1], scratch[2]);
      direction.set(axis[0], axis[1], -axis[2]).normalize();
      // The nearest neighbour, in space and on the picture: read from the frame in place, as
      // this runs over every pair of a vessel and an object.
      let nearest = Infinity;
      let nearestOnScreen = Infinity;
      const values = flight.frames[frame].values;
      const sx = screen[id * 3];
      const sy = screen[id * 3 + 1];
      for (let other = 0; other < flight.frames[frame].count; ++other) {
        if (other !== id) {
          const at = flight.objects[other].offset;
          const dx = values[at] - position[0];
          const dy = values[at + 1] - position[1];
          const dz = values[at + 2] - position[2];
          nearest = Math.min(nearest, dx * dx + dy * dy + dz * dz);
          if (screen[other * 3 + 2] > 0) {
            const ex = screen[other * 3] - sx;
            const ey = screen[other * 3 + 1] - sy;
            nearestOnScreen = Math.min(nearestOnScreen, ex * ex + ey * ey);
          }
        }
      }
      let length = Math.min(distance * ARROW_FRACTION, Math.sqrt(nearest));
      nearestOnScreen = Math.sqrt(nearestOnScreen);
      const tip = start.clone().addScaledVector(direction, length);
      for (let pass = 0; pass < 2; ++pass) {
        const onScreen = screenLength(this.camera, start, tip, width, height);
        if (onScreen > nearestOnScreen && onScreen > 0) {
          length *= nearestOnScreen / onScreen;
          tip.copy(start).addScaledVector(direction, length);
        }
      }
      const px = pixel(depth);
      const half = (aim.facing ? 2.5 : 1) * px;
      const head = Math.min(length * 0.45, 14 * px);
      const headHalf = (aim.facing ? 7 : 4.5) * px;
      colour.setHex(aim.facing ? object.colour : UNAIMED_COLOUR);
      if (aim.facing) {
        colour.lerp(new THREE.Color(AIMED_COLOUR), 0.5).lerp(white, 0.2);
      }
      const neck = start.clone().addScaledVector(direction, length - head);
      arrows.band(start, neck, half, half, cameraPosition, colour, id);
      arrows.head(neck, tip, headHalf, cameraPosition, colour, id);
      ++this.arrowsDrawn;

      const target = aim.faced;
      if (this.targetLines && target >= 0 && (!this.crowded || id === focus || id === centreId)) {
        toScene(positionAt(flight, frame, target), centre, scratch, 0);
        const end = new THREE.Vector3(scratch[0], scratch[1], scratch[2]);
        const endDepth = end.clone().sub(cameraPosition).dot(forward);
        if (endDepth > 0) {
          targets.band(start, end, 1.5 * px, 1.5 * pixel(endDepth), cameraPosition, colour.setHex(TARGET_COLOUR), id);
          ++this.targetCount;
        }
      }
    }
    arrows.finish();
    targets.finish();

    this.placeLabels(frame, focus, centreId);
    this.renderer.render(this.scene, this.camera);
    this.labelRenderer.render(this.scene, this.camera);
    this.drawnCentre = centre;
    this.needsDraw = false;
    this.updateReadout();
    this.updateAims();
    this.updateSelection();
    this.updateScale(distance, height);
    this.reportState();
  };

  // The length (px) on the picture of the segment from a to b.
  function screenLength(camera, a, b, width, height) {
    const pa = a.clone().project(camera);
    const pb = b.clone().project(camera);
    return Math.hypot((pa.x - pb.x) / 2 * width, (pa.y - pb.y) / 2 * height);
  }

  // Triangles written into a mesh's buffers: bands (a quad from a to b, of a half width at
  // each end) and arrow heads, each facing the camera.
  function Bands(geometry) {
    this.geometry = geometry;
    this.vertex = 0;
  }

  Bands.prototype.put = function (point, colour, id) {
    const at = this.vertex * 3;
    const attributes = this.geometry.attributes;
    point.toArray(attributes.position.array, at);
    colour.toArray(attributes.color.array, at);
    pickColour(id, attributes.pick.array, at);
    ++this.vertex;
  };

  // The unit vector across the line from a to b, in the plane facing the camera.
  function across(a, b, camera) {
    const along = b.clone().sub(a);
    const view = camera.clone().sub(a);
    const side = along.cross(view);
    if (side.lengthSq() === 0) {
      side.set(1, 0, 0);
    }
    return side.normalize();
  }

  Bands.prototype.band = function (a, b, halfA, halfB, camera, colour, id) {
    const side = across(a, b, camera);
    const a1 = a.clone().addScaledVector(side, halfA);
    const a2 = a.clone().addScaledVector(side, -halfA);
    const b1 = b.clone().addScaledVector(side, halfB);
    const b2 = b.clone().addScaledVector(side, -halfB);
    for (const point of [a1, a2, b1, b1, a2, b2]) {
      this.put(point, colour, id);
    }
  };

  Bands.prototype.head = function (base, tip, half, camera, colour, id) {
    const side = across(base, tip, camera);
    for (const point of [base.clone().addScaledVector(side, half), base.clone().addScaledVector(side, -half), tip]) {
      this.put(point, colour, id);
    }
  };

  Bands.prototype.finish = function () {
    this.geometry.setDrawRange(0, this.vertex);
    for (const name of ['position', 'color', 'pick']) {
      this.geometry.attributes[name].needsUpdate = true;
    }
  };

  // Labels never overlap one another nor a panel: placed in order of priority (the object
  // under the pointer, the focus, the centre, then vessels, bodies and pulses), each one that
  // would overlap one placed before it, or a panel, is hidden. Only objects that exist at this
  // frame and lie on the picture are labelled (the label of one just past its edge would show
  // in part and take the place of those of objects on it); in a crowded flight, pulses only
  // while they are the focus or the centre.
  View.prototype.placeLabels = function (frame, focus, centreId) {
    const flight = this.flight;
    for (const id of [focus, centreId, this.hoverId, this.selected]) {
      if (id >= 0 && id < flight.objects.length && !this.labelled.has(id)) {
        const label = this.makeLabel(flight.objects[id]);
        measureLabels([label]);
        this.labels.push(label);
        this.labelled.set(id, label);
      }
    }
    const rank = (label) => {
      const object = label.object;
      if (object.id === this.hoverId) {
        return 0;
      }
      if (object.id === focus) {
        return 1;
      }
      if (object.id === centreId || object.id === this.selected) {
        return 2;
      }
      return object.pulse ? 5 : object.body ? 4 : 3;
    };
    const ordered = this.labels.map((label) => [rank(label), label]).sort((a, b) => a[0] - b[0] || a[1].object.id - b[1].object.id);
    const taken = this.panelBoxes().slice();
    const scene = this.sceneBox;
    const scratch = [0, 0, 0];
    const centre = this.centrePosition();
    this.labelsShown = 0;
    this.labelsHidden = 0;
    for (const [rankOf, label] of ordered) {
      const object = label.object;
      const at = object.id * 3;
      const exists = object.id < flight.frames[frame].count;
      const crowdedPulse = this.crowded && object.pulse && rankOf > 2;
      label.element.classList.toggle('focused', object.id === focus);
      label.element.classList.toggle('selected', object.id === this.selected);
      const [x, y] = [this.screen[at], this.screen[at + 1]];
      const onPicture = this.screen[at + 2] > 0 && x >= 0 && x < scene.width && y >= 0 && y < scene.height;
      let visible = exists && !crowdedPulse && onPicture;
      if (visible) {
        const [w, h] = label.size;
        const left = scene.left + x - label.center.x * w;
        const top = scene.top + y - label.center.y * h;
        const box = [left, top, left + w, top + h];
        const overlaps = taken.some((other) => box[0] < other[2] && other[0] < box[2] && box[1] < other[3] && other[1] < box[3]);
        if (overlaps && rankOf > 0) {
          visible = false;
          ++this.labelsHidden;
        } else {
          taken.push(box);
        }
      }
      label.visible = visible;
      if (visible) {
        toScene(positionAt(flight, frame, object.id), centre, scratch, 0);
        label.position.set(scratch[0], scratch[1], scratch[2]);
        ++this.labelsShown;
      }
    }
  };

  // Where the panels and the picture are on the page, kept from the last layout: measured when
  // one of them changes size (a ResizeObserver, called after the layout, where measuring costs
  // nothing) or the window does, so that placing labels never makes the browser lay out the
  // page in the middle of a frame. A change is drawn again with the new boxes.
  View.prototype.watchPanels = function () {
    const ids = ['view-header', 'view-legend', 'view-timeline', 'view-errors', 'view-selection', 'view-scale'];
    const measure = () => {
      this.boxes = [];
      for (const id of ids) {
        const element = byId(id);
        const box = element && !element.hidden ? element.getBoundingClientRect() : null;
        if (box && box.width > 0 && box.height > 0) {
          this.boxes.push([box.left, box.top, box.right, box.bottom]);
        }
      }
      this.sceneBox = byId('view-scene').getBoundingClientRect();
      this.needsDraw = true;
    };
    measure();
    if (typeof window.ResizeObserver === 'function') {
      const observer = new window.ResizeObserver(measure);
      for (const id of [...ids, 'view-scene']) {
        if (byId(id)) {
          observer.observe(byId(id));
        }
      }
    }
    window.addEventListener('resize', measure);
    this.measurePanels = measure;
  };

  View.prototype.panelBoxes = function () {
    if (!this.boxes) {
      this.watchPanels();
    }
    return this.boxes;
  };

  // Which frame object each track is drawn against. By default (trackMode "auto"), by the
  // choice of centre: centred on an object, every other object's track is drawn against it
  // (each point minus the centre's at the same kept step), so that a vessel circling the
  // centre draws a closed curve round it, and with the Sun at the centre a planet's track is
  // its orbit. Following the focus vessel, which may change in flight and against which the
  // other tracks would be paths as seen from a vessel, each vessel's track is drawn against its
  // reference body (the body its state is given against: its orbit shows round the body as it
  // is now), and the bodies' tracks, and those of vessels with no reference body, as they
  // flew, in the global frame. The modes "centre", "reference" and "flown" ask for one of
  // these whatever the centre ("flown": every track in the global frame). A run per frame
  // object: -1 for the global frame.
  const TRACK_MODES = ['auto', 'centre', 'reference', 'flown'];
  View.prototype.trackLayout = function () {
    const flight = this.flight;
    const mode = this.trackMode === 'auto' ? (this.centre.follow ? 'reference' : 'centre') : this.trackMode;
    if (mode === 'flown') {
      return { key: 'flown', runs: [{ frameId: -1, members: flight.objects }] };
    }
    if (mode === 'centre') {
      const id = this.centreId();
      return { key: 'centre ' + id, runs: [{ frameId: id, members: flight.objects.filter((object) => object.id !== id) }] };
    }
    const byFrame = new Map();
    for (const object of flight.objects) {
      const reference = object.referenceId;
      // A reference body made before the vessel exists whenever the vessel does.
      const frameId = !object.body && reference >= 0 && reference < object.id && flight.objects[reference].body ? reference : -1;
      if (!byFrame.has(frameId)) {
        byFrame.set(frameId, []);
      }
      byFrame.get(frameId).push(object);
    }
    const runs = [...byFrame].sort((a, b) => a[0] - b[0]).map(([frameId, members]) => ({ frameId: frameId, members: members }));
    return { key: 'reference', runs: runs };
  };

  // What the tracks are drawn against, as the readout says it.
  View.prototype.tracksText = function () {
    const key = this.trackLayoutKey || '';
    if (key === 'flown') {
      return 'as flown, in the global frame';
    }
    if (key.startsWith('centre')) {
      return 'against the centre';
    }
    return 'of vessels against their reference bodies, of bodies as flown';
  };

  // Lays the track buffer out anew for a layout: each run's place in it, and per frame the
  // run's segments up to it (none while its frame object does not exist yet).
  View.prototype.layOutTracks = function (layout) {
    const frames = this.flight.frames;
    let base = 0;
    layout.runs.forEach((run, index) => {
      const members = Int32Array.from(run.members.map((object) => object.id));  // in id order
      const start = new Float64Array(frames.length);
      let existing = 0;
      for (let f = 1; f < frames.length; ++f) {
        const count = frames[f - 1].count;
        while (existing < members.length && members[existing] < count) {
          ++existing;
        }
        start[f] = start[f - 1] + (run.frameId < count ? existing : 0);
      }
      if (index >= this.trackRuns.length) {
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', this.trackPositions);
        geometry.setAttribute('color', this.trackColours);
        const lines = new THREE.LineSegments(geometry, this.trackMaterial);
        lines.frustumCulled = false;
        this.scene.add(lines);
        this.trackRuns.push({ lines: lines });
      }
      Object.assign(this.trackRuns[index], {
        frameId: run.frameId, members: members, base: base, start: start, anchor: null, filled: 0,
      });
      base += start[frames.length - 1];
    });
    for (let index = 0; index < this.trackRuns.length; ++index) {
      this.trackRuns[index].lines.visible = index < layout.runs.length;
    }
    this.trackRunCount = layout.runs.length;
    this.trackLayoutKey = layout.key;
  };

  // The tracks up to frame. A run's vertices are its points against its frame object, less an
  // anchor in that frame, and the run is moved by the anchor minus where the centre is in that
  // frame: as the centre moves on (following the focus), the buffer stays. A step on appends
  // the new frames' segments, a step back draws fewer. A run is refilled only where the centre
  // has moved so far from its anchor that single precision would blur it (100 camera
  // distances: an error of a hundredth of a pixel), or the choice of centre changed the layout.
  View.prototype.drawTracks = function (frame, centre, distance) {
    const layout = this.trackLayout();
    if (layout.key !== this.trackLayoutKey) {
      this.layOutTracks(layout);
    }
    this.trackSegmentsDrawn = 0;
    for (let index = 0; index < this.trackRunCount; ++index) {
      const run = this.trackRuns[index];
      const origin = run.frameId < 0 ? [0, 0, 0] : positionAt(this.flight, frame, run.frameId);
      // Before its frame object exists a run has no segment up to this frame.
      run.lines.visible = origin !== null;
      if (!origin) {
        continue;
      }
      const view = [centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]];
      const anchor = run.anchor;
      const moved = anchor ? Math.hypot(view[0] - anchor[0], view[1] - anchor[1], view[2] - anchor[2]) : Infinity;
      if (!(moved <= distance * 100)) {
        run.anchor = view;
        run.filled = 0;
      }
      if (frame > run.filled) {
        this.fillTracks(run, run.filled + 1, frame);
        run.filled = frame;
      }
      const a = run.anchor;
      run.lines.position.set(a[0] - view[0], a[1] - view[1], -(a[2] - view[2]));
      run.lines.geometry.setDrawRange(run.base * 2, run.start[frame] * 2);
      this.trackSegmentsDrawn += run.start[frame];
    }
  };

  // Writes a run's segments of frames from to last (each from the frame before), against its
  // frame object and relative to its anchor, with their colours.
  View.prototype.fillTracks = function (run, from, last) {
    const flight = this.flight;
    const positions = this.trackPositions;
    const array = positions.array;
    const colours = this.trackColours.array;
    const objectColours = this.objectColours;
    const anchor = run.anchor;
    const members = run.members;
    const frameAt = run.frameId >= 0 ? flight.objects[run.frameId].offset : -1;
    const begin = (run.base + run.start[from - 1]) * 6;
    let i = begin;
    for (let f = from; f <= last; ++f) {
      const previous = flight.frames[f - 1];
      if (run.frameId >= previous.count) {
        continue;
      }
      const before = previous.values;
      const next = flight.frames[f].values;
      // The anchor in the global frame at each end: the frame object's position plus the anchor.
      const bx = anchor[0] + (frameAt >= 0 ? before[frameAt] : 0);
      const by = anchor[1] + (frameAt >= 0 ? before[frameAt + 1] : 0);
      const bz = anchor[2] + (frameAt >= 0 ? before[frameAt + 2] : 0);
      const nx = anchor[0] + (frameAt >= 0 ? next[frameAt] : 0);
      const ny = anchor[1] + (frameAt >= 0 ? next[frameAt + 1] : 0);
      const nz = anchor[2] + (frameAt >= 0 ? next[frameAt + 2] : 0);
      // As toScene, unrolled: this loop runs over every kept step of every object.
      for (let m = 0; m < members.length && members[m] < previous.count; ++m, i += 6) {
        const id = members[m];
        const at = flight.objects[id].offset;
        array[i] = before[at] - bx;
        array[i + 1] = before[at + 1] - by;
        array[i + 2] = -(before[at + 2] - bz);
        array[i + 3] = next[at] - nx;
        array[i + 4] = next[at + 1] - ny;
        array[i + 5] = -(next[at + 2] - nz);
        colours[i] = colours[i + 3] = objectColours[id * 3];
        colours[i + 1] = colours[i + 4] = objectColours[id * 3 + 1];
        colours[i + 2] = colours[i + 5] = objectColours[id * 3 + 2];
      }
    }
    // Only what was written goes to the GPU.
    if (i > begin) {
      positions.addUpdateRange(begin, i - begin);
      positions.needsUpdate = true;
      this.trackColours.addUpdateRange(begin, i - begin);
      this.trackColours.needsUpdate = true;
    }
  };

  // The farthest any object is from the centre at a frame (m).
  View.prototype.extent = function (frame, centre) {
    let largest = 0;
    for (let id = 0; id < this.flight.frames[frame].count; ++id) {
      const p = positionAt(this.flight, frame, id);
      largest = Math.max(largest, Math.hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]));
    }
    return largest;
  };

  // What a vessel that looked nothing up aims at: the other object closest to its +z axis's
  // line, within FACING_LIMIT; -1 if none is.
  View.prototype.aimedAt = function (frame, id, position, axis) {
    let best = -1;
    let bestAngle = FACING_LIMIT;
    for (let other = 0; other < this.flight.frames[frame].count; ++other) {
      if (other === id) {
        continue;
      }
      const angle = angleTo(axis, position, positionAt(this.flight, frame, other));
      if (angle !== null && angle <= bestAngle) {
        bestAngle = angle;
        best = other;
      }
    }
    return best;
  };

  // The picking pass: the markers, then the arrows, drawn again into a buffer of ids, read
  // back. For each object whose marker shows: where (px from the top left, the middle of its
  // pixels) and how many pixels; for each arrow: its pixels' count, middle, and the pixels
  // farthest from its vessel's marker (the tip) and nearest to it (the tail). What the tests hold against the run's CSV.
  View.prototype.pick = function () {
    const width = this.renderer.domElement.width;
    const height = this.renderer.domElement.height;
    if (!this.pickTarget || this.pickTarget.width !== width || this.pickTarget.height !== height) {
      this.pickTarget = new THREE.WebGLRenderTarget(width, height);
    }
    const hidden = [...this.trackRuns.map((run) => run.lines), this.targets, this.arrows, this.grid, this.axes, ...this.spheres.values(),
      ...Object.values(this.markers).map((set) => set.points)];
    const shown = hidden.map((object) => object.visible);
    const labelsShown = this.labels.map((label) => label.visible);
    for (const label of this.labels) {
      label.visible = false;
    }
    const read = (objects) => {
      for (const object of hidden) {
        object.visible = false;
      }
      const materials = objects.map(([object, material]) => {
        object.visible = true;
        const original = object.material;
        object.material = material;
        return original;
      });
      this.renderer.setRenderTarget(this.pickTarget);
      this.renderer.setClearColor(0x000000, 1);
      this.renderer.clear();
      this.renderer.render(this.scene, this.camera);
      const pixels = new Uint8Array(width * height * 4);
      this.renderer.readRenderTargetPixels(this.pickTarget, 0, 0, width, height, pixels);
      this.renderer.setRenderTarget(null);
      this.renderer.setClearColor(BACKGROUND, 1);
      objects.forEach(([object], i) => {
        object.material = materials[i];
      });
      return pixels;
    };
    const groups = (pixels) => {
      const found = new Map();
      for (let i = 0; i < pixels.length; i += 4) {
        const n = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
        if (n > 0) {
          const x = (i / 4) % width + 0.5;
          const y = height - Math.floor(i / 4 / width) - 0.5;
          if (!found.has(n - 1)) {
            found.set(n - 1, []);
          }
          found.get(n - 1).push(x, y);
        }
      }
      return found;
    };
    const markerPixels = groups(read(Object.values(this.markers).map((set) => [set.points, set.pickMaterial])));
    const arrowPixels = groups(read([[this.arrows, this.pickMeshMaterial]]));
    hidden.forEach((object, i) => {
      object.visible = shown[i];
    });
    this.labels.forEach((label, i) => {
      label.visible = labelsShown[i];
    });
    const middle = (points) => {
      let x = 0;
      let y = 0;
      for (let i = 0; i < points.length; i += 2) {
        x += points[i];
        y += points[i + 1];
      }
      return [x / (points.length / 2), y / (points.length / 2)];
    };
    const result = { width: width, height: height, markers: {}, arrows: {} };
    for (const [id, points] of markerPixels) {
      result.markers[id] = { pixels: points.length / 2, at: middle(points) };
    }
    for (const [id, points] of arrowPixels) {
      const from = result.markers[id] ? result.markers[id].at : middle(points);
      let tip = from;
      let tail = from;
      let farthest = -1;
      let nearest = Infinity;
      for (let i = 0; i < points.length; i += 2) {
        const d = Math.hypot(points[i] - from[0], points[i + 1] - from[1]);
        if (d > farthest) {
          farthest = d;
          tip = [points[i], points[i + 1]];
        }
        if (d < nearest) {
          nearest = d;
          tail = [points[i], points[i + 1]];
        }
      }
      result.arrows[id] = { pixels: points.length / 2, middle: middle(points), tip: tip, tail: tail };
    }
    this.renderer.render(this.scene, this.camera);
    return result;
  };

  // Puts the camera at distance (m) from the point it looks at, in the direction the orbit
  // angles give (radians: azimuth about +y from the -z side, polar from +y). The point is the
  // centre moved by pan (scene coordinates, m; a right-drag pans), or where it was.
  View.prototype.placeCamera = function (distance, azimuth, polar, pan) {
    if (pan) {
      this.controls.target.set(pan[0], pan[1], pan[2]);
    }
    const spherical = new THREE.Spherical(distance, polar, azimuth);
    this.camera.position.setFromSpherical(spherical).add(this.controls.target);
    this.controls.update();
    this.needsDraw = true;
  };

  // The camera's orbit about the point it looks at, and that point (its pan from the centre).
  View.prototype.cameraAngles = function () {
    const spherical = new THREE.Spherical().setFromVector3(this.camera.position.clone().sub(this.controls.target));
    return { distance: spherical.radius, azimuth: spherical.theta, polar: spherical.phi, pan: this.controls.target.toArray() };
  };

  // A distance that shows every object at the current frame.
  View.prototype.fitDistance = function () {
    const extent = this.extent(this.frame, this.centrePosition());
    return Math.max(10, extent * 2.6);
  };

  // Shows a kept step. The play time moves to its time, unless time is given: while playing,
  // the time runs on between kept steps, and a display frame shows the last step it reached.
  View.prototype.setFrame = function (frame, time) {
    const next = Math.max(0, Math.min(this.flight.frames.length - 1, frame));
    if (next !== this.frame) {
      this.frame = next;
      this.needsDraw = true;
    }
    this.playTime = time === undefined ? this.flight.frames[this.frame].time : time;
    byId('view-slider').value = String(this.playTime);
  };

  View.prototype.setCentre = function (value) {
    if (value === 'focus') {
      this.centre = { follow: true, id: -1 };
    } else {
      const id = Number(value);
      if (Number.isInteger(id) && id >= 0 && id < this.flight.objects.length) {
        this.centre = { follow: false, id: id };
      }
    }
    byId('view-centre').value = this.centre.follow ? 'focus' : String(this.centre.id);
    this.needsDraw = true;
  };

  View.prototype.setTrackMode = function (mode) {
    if (TRACK_MODES.includes(mode)) {
      this.trackMode = mode;
    }
    byId('view-tracks').value = this.trackMode;
    this.needsDraw = true;
    this.fragmentDue = true;
  };

  // The grid in the ecliptic plane (global y = 0) about the centre, its lines on multiples of a
  // power of ten near a tenth of the camera's distance; the axes marker at the point looked at,
  // a third of the distance long.
  View.prototype.placeGrid = function (centre, distance) {
    this.grid.visible = this.showGrid;
    this.axes.visible = this.showGrid;
    for (const label of this.axisLabels) {
      label.visible = this.showGrid;
    }
    if (!this.showGrid) {
      return;
    }
    const spacing = Math.pow(10, Math.round(Math.log10(distance / 10)));
    this.gridSpacing = spacing;
    this.grid.scale.setScalar(spacing);
    this.grid.position.set(Math.round(centre[0] / spacing) * spacing - centre[0], -centre[1],
      -(Math.round(centre[2] / spacing) * spacing - centre[2]));
    this.axes.position.copy(this.controls.target);
    this.axes.scale.setScalar(distance / 3);
    // As the objects' labels do, an axis label that would lie on a panel is hidden.
    if (!this.axisLabelsMeasured) {
      measureLabels(this.axisLabels);
      this.axisLabelsMeasured = true;
    }
    this.axes.updateMatrixWorld();
    this.camera.updateMatrixWorld();
    const boxes = this.panelBoxes();
    const scene = this.sceneBox;
    const point = new THREE.Vector3();
    for (const label of this.axisLabels) {
      label.getWorldPosition(point).project(this.camera);
      const [w, h] = label.size;
      const x = scene.left + (point.x + 1) / 2 * scene.width - label.center.x * w;
      const y = scene.top + (1 - point.y) / 2 * scene.height - label.center.y * h;
      label.visible = point.z < 1 && !boxes.some((other) => x < other[2] && other[0] < x + w && y < other[3] && other[1] < y + h);
    }
  };

  // Each body of known radius that spans more than its marker is drawn as a sphere, lit from the
  // Sun's direction (where there is a body called Sun, and it is not the Sun); the others as markers.
  View.prototype.placeSpheres = function (frame, centre, pixel) {
    const flight = this.flight;
    const scratch = [0, 0, 0];
    this.spheresShown = [];
    const sun = flight.objects.find((object) => object.body && object.name === 'Sun');
    const sunAt = sun ? positionAt(flight, frame, sun.id) : null;
    for (const object of flight.objects) {
      const radius = object.body ? (object.radius !== null ? object.radius : BODY_RADII.get(object.name)) : undefined;
      const depth = this.screen[object.id * 3 + 2];
      let sphere = this.spheres.get(object.id);
      const shown = radius !== undefined && depth > 0 && radius / pixel(depth) > SPHERE_FROM_PIXELS;
      if (!shown) {
        if (sphere) {
          sphere.visible = false;
        }
        continue;
      }
      if (!sphere) {
        const count = this.sphereGeometry.attributes.position.count;
        const geometry = this.sphereGeometry.clone();
        geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(count * 3), 3));
        sphere = new THREE.Mesh(geometry, new THREE.MeshBasicMaterial({ vertexColors: true, side: THREE.DoubleSide }));
        sphere.frustumCulled = false;
        sphere.lastLight = null;
        this.scene.add(sphere);
        this.spheres.set(object.id, sphere);
      }
      const position = positionAt(flight, frame, object.id);
      toScene(position, centre, scratch, 0);
      sphere.position.set(scratch[0], scratch[1], scratch[2]);
      sphere.scale.setScalar(radius);
      sphere.visible = true;
      // The shading: full towards the light, a third on the far side; the Sun itself even.
      let light = null;
      if (sunAt && object !== sun) {
        const d = [sunAt[0] - position[0], sunAt[1] - position[1], -(sunAt[2] - position[2])];
        const length = Math.hypot(d[0], d[1], d[2]);
        light = length > 0 ? d.map((value) => Math.round(value / length * 1e3) / 1e3) : null;
      }
      const key = light ? light.join(',') : 'even';
      if (sphere.lastLight !== key) {
        sphere.lastLight = key;
        const base = new THREE.Color(object.colour);
        const normals = sphere.geometry.attributes.position.array;
        const colours = sphere.geometry.attributes.color.array;
        for (let i = 0; i < normals.length; i += 3) {
          const lit = light ? Math.max(0, normals[i] * light[0] + normals[i + 1] * light[1] + normals[i + 2] * light[2]) : 1;
          const shade = 0.3 + 0.7 * lit;
          colours[i] = base.r * shade;
          colours[i + 1] = base.g * shade;
          colours[i + 2] = base.b * shade;
        }
        sphere.geometry.attributes.color.needsUpdate = true;
      }
      this.spheresShown.push({ id: object.id, radius: radius });
    }
  };

  // Selects an object (its panel shows), or none with -1.
  View.prototype.select = function (id) {
    this.selected = id >= 0 && id < this.flight.objects.length ? id : -1;
    this.needsDraw = true;
    this.fragmentDue = true;
  };

  // An object's velocity (m/s, global) at a frame, from the kept steps on either side of it
  // (or the one side there is); null where it cannot be told (a flight of one step).
  function velocityAt(flight, frameIndex, id) {
    const before = frameIndex > 0 && id < flight.frames[frameIndex - 1].count ? frameIndex - 1 : frameIndex;
    const after = frameIndex + 1 < flight.frames.length ? frameIndex + 1 : frameIndex;
    const span = flight.frames[after].time - flight.frames[before].time;
    if (!(span > 0)) {
      return null;
    }
    const a = positionAt(flight, before, id);
    const b = positionAt(flight, after, id);
    return [(b[0] - a[0]) / span, (b[1] - a[1]) / span, (b[2] - a[2]) / span];
  }

  function vectorText(v, unit) {
    return '(' + v.map(number).join(', ') + ')' + (unit ? ' ' + unit : '');
  }

  // The selection's panel: what it is, where and how fast relative to the centre and to its
  // reference body, and, for a vessel, its +z axis, aim errors and the distance to what it faces.
  View.prototype.updateSelection = function () {
    const box = byId('view-selection');
    const id = this.selected;
    const flight = this.flight;
    const lines = [];
    if (id >= 0) {
      const object = flight.objects[id];
      lines.push(this.objectText(id) + ', ' + (object.body ? 'a body' : object.pulse ? 'a pulse' : 'a vessel') +
        ' of class ' + isolated(visibleText(object.className)));
      const position = positionAt(flight, this.frame, id);
      if (!position) {
        lines.push('does not exist yet at this step (made at step ' + object.made + ')');
      } else {
        lines.push('reference body: ' + (object.referenceId >= 0 ? this.objectText(object.referenceId) : 'none'));
        const velocity = velocityAt(flight, this.frame, id);
        const against = [['the centre', this.centreId()], ['its reference body', object.referenceId]];
        for (const [name, other] of against) {
          const there = other >= 0 && other !== id ? positionAt(flight, this.frame, other) : null;
          if (!there) {
            continue;
          }
          const relative = [0, 1, 2].map((i) => position[i] - there[i]);
          lines.push('from ' + name + ' (' + this.objectText(other) + '): ' + vectorText(relative, 'm') + ', ' +
            metres(Math.hypot(...relative)));
          const theirs = velocityAt(flight, this.frame, other);
          if (velocity && theirs) {
            const v = [0, 1, 2].map((i) => velocity[i] - theirs[i]);
            lines.push('velocity against ' + name + ': ' + vectorText(v, 'm/s') + ', ' + number(Math.hypot(...v)) + ' m/s');
          }
        }
        if (velocity) {
          lines.push('speed (global): ' + number(Math.hypot(...velocity)) + ' m/s' +
            (flight.thinned ? ' (from the kept steps beside this one)' : ''));
        }
        const axis = axisAt(flight, this.frame, id);
        if (axis) {
          lines.push('+z axis: ' + vectorText(axis, ''));
        }
        const aim = this.aims.get(id);
        if (aim && !aim.aimed) {
          lines.push('not aimed yet');
        } else if (aim) {
          for (const error of aim.errors) {
            lines.push('aim error towards ' + this.objectText(error.id) + ': ' + number(error.mrad) + ' mrad');
          }
          if (aim.faced >= 0) {
            const faced = positionAt(flight, this.frame, aim.faced);
            lines.push((aim.facing ? 'faces ' : 'nearest its axis: ') + this.objectText(aim.faced) + ', ' +
              metres(Math.hypot(faced[0] - position[0], faced[1] - position[1], faced[2] - position[2])) + ' away');
          } else {
            lines.push('faces nothing it looked up');
          }
        }
      }
      lines.push('Escape deselects; a double click centres on it');
    }
    const text = lines.join('\n');
    if (text === this.selectionText) {
      return;
    }
    this.selectionText = text;
    box.hidden = lines.length === 0;
    const list = byId('view-selection-lines');
    list.textContent = '';
    for (const line of lines) {
      const row = document.createElement('div');
      row.textContent = line;
      list.appendChild(row);
    }
  };

  // The scale bar: a round length (1, 2 or 5 times a power of ten) in m, km, Mm or AU that spans
  // 60 to 150 px at the distance of the point the camera looks at.
  const ASTRONOMICAL_UNIT = 1.495978707e11;
  View.prototype.updateScale = function (distance, height) {
    const perPixel = 2 * Math.tan(this.camera.fov * Math.PI / 360) * distance / height;
    const wanted = perPixel * 100;
    const roundUp = (value) => {
      const power = Math.pow(10, Math.floor(Math.log10(value)));
      return [1, 2, 5, 10].find((factor) => factor * power >= value / 1.5) * power;
    };
    // Below an AU's twentieth, the round length is found in metres and then named in the
    // largest of m, km and Mm that it makes a whole number of: 50 m, not 0.05 km.
    let unit = ['AU', ASTRONOMICAL_UNIT];
    let step = roundUp(wanted / unit[1]);
    if (wanted < 0.05 * ASTRONOMICAL_UNIT) {
      const metres = roundUp(wanted);
      unit = metres >= 1e6 ? ['Mm', 1e6] : metres >= 1e3 ? ['km', 1e3] : ['m', 1];
      step = metres / unit[1];
    }
    const pixels = step * unit[1] / perPixel;
    const text = Number(step.toPrecision(3)).toLocaleString('en-US') + ' ' + unit[0];
    const bar = byId('view-scale-bar');
    if (text !== this.scaleText || Math.abs(pixels - this.scalePixels) > 0.5) {
      this.scaleText = text;
      this.scalePixels = pixels;
      bar.style.width = pixels.toFixed(1) + 'px';
      byId('view-scale-text').textContent = text;
    }
  };

  // ---- Controls and readout ----

  View.prototype.bindControls = function () {
    const flight = this.flight;
    // The slider runs in the flight's time: a thinned flight's kept steps sit where their
    // times are, and the step shown is the last one kept at or before the slider's time.
    const slider = byId('view-slider');
    const firstTime = flight.frames[0].time;
    const lastTime = flight.frames[flight.frames.length - 1].time;
    slider.min = String(firstTime);
    slider.max = String(lastTime);
    slider.step = 'any';
    slider.value = String(this.playTime);
    slider.addEventListener('input', () => {
      this.pause();
      this.setFrame(frameAtTime(this.flight, Number(slider.value)), Number(slider.value));
    });
    byId('view-time-start').textContent = this.timeText(firstTime);
    byId('view-time-end').textContent = this.timeText(lastTime);

    // A flight of no steps has nothing to play.
    const playable = flight.frames.length > 1 && lastTime > firstTime;
    for (const id of ['view-play', 'view-back', 'view-forward', 'view-reset', 'view-speed-box', 'view-slider-box']) {
      byId(id).hidden = !playable;
    }
    const play = byId('view-play');
    play.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
    byId('view-back').addEventListener('click', () => {
      this.pause();
      this.setFrame(this.frame - 1);
    });
    byId('view-forward').addEventListener('click', () => {
      this.pause();
      this.setFrame(this.frame + 1);
    });
    byId('view-reset').addEventListener('click', () => {
      this.pause();
      this.setFrame(0);
    });

    // Speeds in flight seconds per second: at 1x the whole flight plays in about 20 s.
    this.baseRate = Math.max(lastTime - firstTime, 1e-9) / 20;
    const speed = byId('view-speed');
    for (const factor of [0.25, 1, 4, 16]) {
      const option = document.createElement('option');
      option.value = String(factor);
      option.textContent = factor + '\u00d7 (' + number(this.baseRate * factor) + ' s/s)';
      speed.appendChild(option);
    }
    speed.value = '1';
    speed.addEventListener('change', () => {
      this.speed = Number(speed.value);
      this.lastTick = performance.now();
      this.reportState();
    });

    const centre = byId('view-centre');
    const follow = document.createElement('option');
    follow.value = 'focus';
    follow.textContent = 'the focus vessel (follows it)';
    centre.appendChild(follow);
    for (const object of flight.objects) {
      const option = document.createElement('option');
      option.value = String(object.id);
      option.textContent = isolated(object.label) + ' (' + isolated(visibleText(object.className)) + ', id ' + object.id + ')';
      centre.appendChild(option);
    }
    centre.addEventListener('change', () => this.setCentre(centre.value));

    const tracks = byId('view-tracks');
    tracks.addEventListener('change', () => this.setTrackMode(tracks.value));

    const grid = byId('view-grid');
    grid.addEventListener('change', () => {
      this.showGrid = grid.checked;
      this.needsDraw = true;
      this.fragmentDue = true;
    });

    const lines = byId('view-target-lines');
    lines.addEventListener('change', () => {
      this.targetLines = lines.checked;
      this.needsDraw = true;
    });

    // The legend's object list; a click centres on that object.
    const list = byId('view-objects');
    const shown = flight.objects.filter((object) => !object.pulse).slice(0, LABEL_LIMIT);
    for (const object of shown) {
      list.appendChild(this.legendRow(object, object.label, object.body ? 'body' : visibleText(object.className)));
    }
    const pulses = flight.objects.filter((object) => object.pulse);
    if (pulses.length > 0) {
      const row = this.legendRow(pulses[0], pulses[0].label, pulses.length === 1 ? 'a pulse' : 'the first of ' + pulses.length + ' pulses');
      list.appendChild(row);
    }
    const rest = flight.objects.length - shown.length - pulses.length;
    if (rest > 0) {
      const note = document.createElement('div');
      note.className = 'note';
      note.textContent = 'and ' + rest + ' more vessels (in the centre list)';
      list.appendChild(note);
    }

    // Event marks on the timeline, at their step's time: the events of one step stacked, each
    // naming what happened when hovered or reached by keyboard (and shown below the timeline).
    // Steps that lie closer on the slider than a mark is wide share one stack, a mark a kind of
    // event naming all of its events, so that every mark stays apart and can be hovered; the
    // stacks are laid out again when the timeline's width changes.
    const marks = byId('view-marks');
    const markText = byId('view-mark-text');
    const span = Math.max(lastTime - firstTime, 1e-300);
    const steps = [];
    let focusFrom = flight.frames.length > 0 ? flight.frames[0].focus : -1;
    for (const event of flight.events) {
      const frame = flight.frameOfStep.get(event.step);
      if (steps.length === 0 || steps[steps.length - 1].step !== event.step) {
        steps.push({ step: event.step, frame, at: (flight.frames[frame].time - firstTime) / span, events: [] });
      }
      const kind = event.kind === 'key' || event.kind === 'launch' || event.kind === 'focus' ? event.kind : 'key';
      const text = 'step ' + event.step + ', ' + this.timeText(flight.frames[frame].time) + ': ' + this.eventText(event, focusFrom);
      if (event.kind === 'focus') {
        focusFrom = event.object;
      }
      steps[steps.length - 1].events.push({ kind, text, frame });
    }
    this.eventMarks = flight.events.length;
    const MARK_SPACING = 8;  // px from one stack to the next: a mark's width and a gap
    const addMark = (stack, kind, texts, frame) => {
      const mark = document.createElement('button');
      mark.type = 'button';
      mark.className = 'event-mark ' + kind;
      const text = texts.join('; ');
      mark.title = text;
      mark.setAttribute('aria-label', text);
      const tell = () => {
        markText.textContent = text;
      };
      mark.addEventListener('mouseenter', tell);
      mark.addEventListener('focus', tell);
      mark.addEventListener('click', () => {
        this.pause();
        this.setFrame(frame);
        tell();
      });
      stack.appendChild(mark);
    };
    let laidOutWidth = -1;
    const layOutMarks = () => {
      const width = marks.clientWidth;
      if (width === laidOutWidth) {
        return;
      }
      laidOutWidth = width;
      marks.textContent = '';
      for (let first = 0; first < steps.length;) {
        let last = first;
        while (last + 1 < steps.length && (steps[last + 1].at - steps[first].at) * width < MARK_SPACING) {
          ++last;
        }
        const stack = document.createElement('div');
        stack.className = 'event-stack';
        stack.style.left = (100 * steps[first].at) + '%';
        marks.appendChild(stack);
        if (first === last) {
          for (const event of steps[first].events) {
            addMark(stack, event.kind, [event.text], event.frame);
          }
        } else {
          for (const kind of ['key', 'launch', 'focus']) {
            const events = steps.slice(first, last + 1).flatMap((step) => step.events).filter((event) => event.kind === kind);
            if (events.length > 0) {
              addMark(stack, kind, events.map((event) => event.text), events[0].frame);
            }
          }
        }
        first = last + 1;
      }
    };
    layOutMarks();
    if (typeof window.ResizeObserver === 'function') {
      new window.ResizeObserver(layOutMarks).observe(marks);
    }

    // Panels fold away to their fold button (the header keeps its title); on a small screen
    // the legend and the selection start folded, leaving the picture room.
    for (const button of document.querySelectorAll('.panel > .fold')) {
      const panel = button.parentElement;
      const fold = (folded) => {
        panel.classList.toggle('folded', folded);
        button.textContent = folded ? '+' : '\u2212';
        button.setAttribute('aria-expanded', String(!folded));
        button.title = folded ? 'show this panel' : 'fold this panel away';
        this.needsDraw = true;
      };
      button.addEventListener('click', () => fold(!panel.classList.contains('folded')));
      const small = (window.innerWidth || 800) <= 640 || (window.innerHeight || 600) <= 480;
      if ((panel.id === 'view-legend' && (window.innerWidth || 800) <= 640) || (panel.id === 'view-selection' && small)) {
        fold(true);
      }
    }

    // Keys: space plays and pauses, the arrows step, + and - zoom, Home resets the view, Escape
    // deselects. Not while a control that takes the key itself has it.
    window.addEventListener('keydown', (event) => {
      const target = event.target;
      const tag = target && target.tagName;
      if (event.ctrlKey || event.metaKey || event.altKey || tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') {
        return;
      }
      const onButton = tag === 'BUTTON' || (target && target.getAttribute && target.getAttribute('role') === 'button');
      const angles = this.cameraAngles();
      if (event.key === ' ' && !onButton) {
        this.playing ? this.pause() : this.play();
      } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        this.pause();
        this.setFrame(this.frame + (event.key === 'ArrowRight' ? 1 : -1));
      } else if (event.key === '+' || event.key === '=' || event.key === '-' || event.key === '_') {
        const factor = event.key === '+' || event.key === '=' ? 1 / 1.25 : 1.25;
        this.placeCamera(Math.min(this.controls.maxDistance, Math.max(this.controls.minDistance, angles.distance * factor)),
          angles.azimuth, angles.polar);
        this.fragmentDue = true;
      } else if (event.key === 'Home') {
        this.placeCamera(this.fitDistance(), 0, Math.PI * 35 / 180, [0, 0, 0]);
        this.fragmentDue = true;
      } else if (event.key === 'Escape') {
        this.select(-1);
      } else {
        return;
      }
      event.preventDefault();
    });

    window.addEventListener('resize', () => {
      const width = window.innerWidth || 800;
      const height = window.innerHeight || 600;
      this.renderer.setSize(width, height);
      this.labelRenderer.setSize(width, height);
      this.camera.aspect = width / height;
      this.needsDraw = true;
    });
    window.addEventListener('hashchange', () => {
      if (location.hash !== this.lastFragment) {
        this.applyFragment(location.hash);
      }
    });
    this.controls.addEventListener('end', () => this.writeFragment());
  };

  // A row of the legend: the object's swatch, its name (isolated as the labels are) and what it is.
  View.prototype.legendRow = function (object, text, what) {
    const row = document.createElement('div');
    row.className = 'legend-row';
    const swatch = document.createElement('span');
    swatch.className = 'swatch ' + kindOf(object);
    swatch.style.background = '#' + new THREE.Color(object.colour).getHexString();
    const name = document.createElement('span');
    name.className = 'legend-name';
    name.textContent = text;
    const kind = document.createElement('span');
    kind.className = 'note';
    kind.textContent = '(' + what + ')';
    row.appendChild(swatch);
    row.appendChild(name);
    row.appendChild(kind);
    // Reached by keyboard as a button is: Enter or space centres on it too.
    row.tabIndex = 0;
    row.setAttribute('role', 'button');
    row.title = 'centre on it and select it';
    const choose = () => {
      this.select(object.id);
      this.setCentre(String(object.id));
    };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        choose();
      }
    });
    return row;
  };

  // A time of the flight as the timeline shows it: t in seconds, and the date it is (TT).
  View.prototype.timeText = function (time) {
    const date = this.flight.startMjd !== null ? dateText(this.flight.startMjd + time / 86400) : null;
    return 't = ' + number(time) + ' s' + (date ? ' (' + date + ' TT)' : '');
  };

  // The date of a time of the flight as the header shows it, "2027-02-19 00:10:00 TT (MJD
  // 61455.006944)", and its tooltip, which names the time scale and gives UTC where the
  // offset of today's leap seconds holds; null where the flight has no date.
  View.prototype.dateOf = function (time) {
    const mjd = this.flight.startMjd !== null ? this.flight.startMjd + time / 86400 : NaN;
    const date = Number.isFinite(mjd) ? dateText(mjd) : null;
    if (date === null) {
      return null;
    }
    const utc = mjd >= TT_MINUS_UTC_SINCE ? dateText(mjd - TT_MINUS_UTC / 86400) : null;
    return {
      text: date + ' TT (MJD ' + mjd.toFixed(6) + ')',
      tooltip: 'Terrestrial Time (TT), the time scale of the scenario\'s MJD and of the ephemeris. UTC is TT less ' +
        '32.184 s and the leap seconds: ' + TT_MINUS_UTC + ' s from 2017-01-01 on' +
        (utc !== null ? ', so this is ' + utc + ' UTC.' : '; this date is before that, with fewer leap seconds.'),
    };
  };

  // An object as a readout names it: its label, isolated, and its id; "none" for no object.
  View.prototype.objectText = function (id) {
    if (!(id >= 0 && id < this.flight.objects.length)) {
      return 'none';
    }
    return isolated(this.flight.objects[id].label) + ' (id ' + id + ')';
  };

  View.prototype.eventText = function (event, focusFrom) {
    if (event.kind === 'launch') {
      return 'launch of ' + this.objectText(event.object);
    }
    if (event.kind === 'focus') {
      return 'the focus moves from ' + this.objectText(focusFrom) + ' to ' + this.objectText(event.object);
    }
    return 'key ' + visibleText(event.text || '');
  };

  View.prototype.play = function () {
    if (this.frame >= this.flight.frames.length - 1) {
      this.setFrame(0);
    }
    this.playing = true;
    this.lastTick = performance.now();
    byId('view-play').textContent = 'Pause';
    this.reportState();
  };

  View.prototype.pause = function () {
    if (this.playing) {
      this.playing = false;
      byId('view-play').textContent = 'Play';
      this.writeFragment();
      this.reportState();
    }
  };

  View.prototype.tick = function (now) {
    if (this.playing) {
      // The time runs at the chosen rate however many kept steps a display frame spans: it
      // may pass several (shown is the last reached) or none. A frame late by more than a
      // quarter of a second (a hidden tab) does not jump ahead.
      const seconds = Math.max(0, Math.min(0.25, (now - this.lastTick) / 1000));
      this.lastTick = now;
      const time = this.playTime + seconds * this.baseRate * this.speed;
      const last = this.flight.frames.length - 1;
      this.setFrame(frameAtTime(this.flight, time), time);
      if (time >= this.flight.frames[last].time) {
        this.setFrame(last);
        this.pause();
      }
    }
    if (this.needsDraw) {
      this.draw();
      this.fragmentDue = true;
    }
    // The address follows the view, at most a few times a second (once a second while
    // playing, which changes the view at every frame).
    if (this.fragmentDue && now - (this.lastFragmentTime || 0) > (this.playing ? 1000 : 250)) {
      this.writeFragment();
      this.fragmentDue = false;
    }
  };

  View.prototype.updateReadout = function () {
    const flight = this.flight;
    const frame = flight.frames[this.frame];
    const centreId = this.centreId();
    const exists = centreId < frame.count;
    byId('view-readout').textContent = 'step ' + frame.step + ' of ' + flight.stepsFlown + ', ' + this.timeText(frame.time) +
      '; focus: ' + this.objectText(frame.focus) + '; centre: ' + this.objectText(centreId) +
      (exists ? '' : ', which does not exist yet at this step (made at step ' + flight.objects[centreId].made +
        '): the view stays at the origin') + '; camera ' + metres(this.camera.position.distanceTo(this.controls.target)) + ' from ' +
      (this.controls.target.lengthSq() > 0 ? 'the panned point' : 'it') + '; tracks ' + this.tracksText();
    byId('view-time-now').textContent = this.timeText(frame.time);
    const date = this.dateOf(frame.time);
    const dateBox = byId('view-date');
    dateBox.hidden = date === null;
    if (date !== null && dateBox.textContent !== date.text) {
      dateBox.textContent = date.text;
      dateBox.title = date.tooltip;
    }
  };

  // The aims panel: for the focus, the centre and the scenario's vessels first, what each one
  // faces and its aim error (mrad) towards each object it looked up.
  View.prototype.updateAims = function () {
    const flight = this.flight;
    const frame = flight.frames[this.frame];
    const list = byId('view-aims');
    const order = [...this.aims.keys()].sort((a, b) => {
      const rank = (id) => (id === frame.focus ? 0 : id === this.centreId() ? 1 : flight.objects[id].pulse ? 3 : 2);
      return rank(a) - rank(b) || a - b;
    });
    const lines = [];
    for (const id of order.slice(0, AIM_LIST_LIMIT)) {
      const aim = this.aims.get(id);
      let text = this.objectText(id) + ': ';
      if (!aim.aimed) {
        text += 'not aimed yet (its first step is ' + (flight.objects[id].firstFlown === null ? 'not flown' : 'step ' +
          flight.objects[id].firstFlown) + ')';
      } else if (aim.faced >= 0) {
        text += (aim.facing ? 'faces ' : 'faces none of its lookups; nearest ') + this.objectText(aim.faced);
      } else {
        text += 'faces nothing it looked up';
      }
      if (aim.errors.length > 0) {
        const mrad = (value) => (value < 1e4 ? value.toFixed(3) : number(value));
        text += '; aim error ' + aim.errors.map((error) => this.objectText(error.id) + ' ' + mrad(error.mrad) + ' mrad').join(', ');
      }
      const missing = flight.objects[id].lookedUp.filter((lookup) => lookup.id < 0);
      if (missing.length > 0) {
        text += '; not found: ' + missing.map((lookup) => isolated(visibleText(lookup.name))).join(', ');
      }
      lines.push({ id: id, facing: aim.aimed && aim.facing, aimed: aim.aimed, text: text });
    }
    const key = lines.map((line) => line.text).join('\n');
    if (key === this.aimsText) {
      return;
    }
    this.aimsText = key;
    list.textContent = '';
    for (const line of lines) {
      const row = document.createElement('div');
      row.className = 'aim ' + (!line.aimed ? 'unaimed' : line.facing ? 'facing' : 'astray');
      row.textContent = line.text;
      row.dataset.id = String(line.id);
      list.appendChild(row);
    }
    if (order.length > AIM_LIST_LIMIT) {
      const note = document.createElement('div');
      note.className = 'note';
      note.textContent = 'and ' + (order.length - AIM_LIST_LIMIT) + ' more vessels (centre on one to see it here)';
      list.appendChild(note);
    }
  };

  // ---- The address's fragment: #step=N&centre=focus|ID&zoom=METRES&orbit=AZIMUTH,POLAR (degrees)
  // &pan=X,Y,Z (m, in the scene, from the centre)&lines=1&select=ID&grid=1&tracks=centre|reference|flown ----

  View.prototype.fragment = function () {
    const angles = this.cameraAngles();
    const degrees = (radians) => Math.round(radians * 180 / Math.PI * 100) / 100;
    const parts = [
      'step=' + this.flight.frames[this.frame].step,
      'centre=' + (this.centre.follow ? 'focus' : this.centre.id),
      'zoom=' + Number(angles.distance.toPrecision(6)),
      'orbit=' + degrees(angles.azimuth) + ',' + degrees(angles.polar),
    ];
    if (angles.pan.some((value) => value !== 0)) {
      parts.push('pan=' + angles.pan.map((value) => Number(value.toPrecision(6))).join(','));
    }
    if (this.targetLines) {
      parts.push('lines=1');
    }
    if (this.selected >= 0) {
      parts.push('select=' + this.selected);
    }
    if (this.showGrid) {
      parts.push('grid=1');
    }
    if (this.trackMode !== 'auto') {
      parts.push('tracks=' + this.trackMode);
    }
    return '#' + parts.join('&');
  };

  View.prototype.writeFragment = function () {
    const fragment = this.fragment();
    this.lastFragmentTime = performance.now();
    if (fragment === location.hash) {
      return;
    }
    this.lastFragment = fragment;
    try {
      history.replaceState(null, '', fragment);
    } catch {
      location.replace(fragment);  // where the page's address cannot be replaced in history
    }
  };

  // Applies a fragment; what it does not give (or gives wrongly) stays as it is.
  View.prototype.applyFragment = function (hash) {
    const values = new URLSearchParams(String(hash).replace(/^#/, ''));
    if (values.has('step')) {
      const step = Number(values.get('step'));
      if (Number.isFinite(step)) {
        this.setFrame(frameAtStep(this.flight, step));
      }
    }
    if (values.has('centre')) {
      this.setCentre(values.get('centre'));
    }
    if (values.has('select')) {
      const id = Number(values.get('select'));
      this.select(Number.isInteger(id) && id >= 0 && id < this.flight.objects.length ? id : -1);
    }
    if (values.has('grid')) {
      this.showGrid = values.get('grid') === '1';
      byId('view-grid').checked = this.showGrid;
    }
    if (values.has('tracks')) {
      this.setTrackMode(values.get('tracks'));
    }
    if (values.has('lines')) {
      this.targetLines = values.get('lines') === '1';
      byId('view-target-lines').checked = this.targetLines;
    }
    const angles = this.cameraAngles();
    let distance = angles.distance;
    let azimuth = angles.azimuth;
    let polar = angles.polar;
    const zoom = Number(values.get('zoom'));
    if (values.has('zoom') && zoom > 0 && Number.isFinite(zoom)) {
      distance = zoom;
    }
    const orbit = (values.get('orbit') || '').split(',').map(Number);
    if (orbit.length === 2 && orbit.every(Number.isFinite)) {
      azimuth = orbit[0] * Math.PI / 180;
      polar = Math.min(Math.PI - 1e-3, Math.max(1e-3, orbit[1] * Math.PI / 180));
    }
    const pan = (values.get('pan') || '').split(',').map(Number);
    const panned = pan.length === 3 && pan.every(Number.isFinite) ? pan : null;
    this.placeCamera(distance, azimuth, polar, panned);
    this.needsDraw = true;
  };

  // ---- Reports ----

  // The canvas's pixels that are not background, read back from WebGL.
  View.prototype.countLitPixels = function () {
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    // The background as the canvas holds it: the colour's sRGB bytes.
    const r = (BACKGROUND >> 16) & 0xff;
    const g = (BACKGROUND >> 8) & 0xff;
    const b = BACKGROUND & 0xff;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) {
        ++lit;
      }
    }
    this.litPixels = lit;
    root.setAttribute('data-view-lit-pixels', String(lit));
    return lit;
  };

  View.prototype.reportState = function () {
    const frame = this.flight.frames[this.frame];
    const angles = this.cameraAngles();
    const centreId = this.centreId();
    const state = {
      step: frame.step,
      frame: this.frame,
      time: frame.time,
      focus: frame.focus,
      centre: { follow: this.centre.follow, id: centreId, position: this.centrePosition() },
      camera: {
        distance: angles.distance, azimuth: angles.azimuth, polar: angles.polar, pan: angles.pan,
        // What a test needs to project the run's positions as the camera does: relative to the
        // centre's position, z mirrored (scene coordinates), then these two matrices (column-major).
        view: this.camera.matrixWorldInverse.toArray(), projection: this.camera.projectionMatrix.toArray(),
        width: this.renderer.domElement.width, height: this.renderer.domElement.height,
      },
      playing: this.playing,
      speed: this.speed,
      targetLines: this.targetLines,
      selected: this.selected,
      grid: this.showGrid ? { spacing: this.gridSpacing } : null,
      tracks: { mode: this.trackMode, layout: this.trackLayoutKey },
      spheres: this.spheresShown,
      drawn: { labels: this.labelsShown, labelsHidden: this.labelsHidden, arrows: this.arrowsDrawn, targetLines: this.targetCount },
      aims: [...this.aims].map(([id, aim]) => ({ id: id, ...aim })),
      fragment: this.fragment(),
    };
    byId('view-state').textContent = jsonForText(state);
    root.setAttribute('data-view-step', String(frame.step));
  };

  // What the page drew, for the tests to hold against the run's CSV: the objects, and their
  // positions at the first and last step, at every event's step and at a few steps between,
  // as the view holds them: the centre's position plus the position relative to it from which
  // the scene is drawn.
  View.prototype.summary = function () {
    const flight = this.flight;
    const last = flight.frames.length - 1;
    const chosen = new Set([0, last]);
    for (const event of flight.events) {
      chosen.add(flight.frameOfStep.get(event.step));
    }
    for (let i = 1; i <= SAMPLE_COUNT; ++i) {
      chosen.add(Math.round(last * i / (SAMPLE_COUNT + 1)));
    }
    const scratch = [0, 0, 0];
    const samples = [...chosen].sort((a, b) => a - b).map((frameIndex) => {
      const frame = flight.frames[frameIndex];
      const focus = frame.focus >= 0 ? frame.focus : 0;
      const centre = positionAt(flight, frameIndex, focus) || [0, 0, 0];
      const objects = [];
      for (let id = 0; id < frame.count; ++id) {
        toScene(positionAt(flight, frameIndex, id), centre, scratch, 0);
        const entry = { id: id, position: [scratch[0] + centre[0], scratch[1] + centre[1], -scratch[2] + centre[2]] };
        const axis = axisAt(flight, frameIndex, id);
        if (axis) {
          entry.axis = axis;
        }
        objects.push(entry);
      }
      return { step: frame.step, time: frame.time, focus: frame.focus, objects: objects };
    });
    return {
      title: flight.title,
      stepsFlown: flight.stepsFlown,
      stepsRecorded: flight.stepsRecorded,
      frames: flight.frames.length,
      thinned: flight.thinned,
      objects: flight.objects.map((object) => ({
        id: object.id, name: object.name, label: object.label, class: object.className, kind: kindOf(object),
        firstStep: object.firstFrame >= 0 ? flight.frames[object.firstFrame].step : null,
      })),
      events: flight.events.length,
      drawn: {
        markers: Object.values(this.markers).reduce((sum, set) => sum + set.points.geometry.drawRange.count, 0),
        labels: this.labelsShown,
        labelsHidden: this.labelsHidden,
        labelLimit: LABEL_LIMIT,
        trackSegments: this.trackSegmentsDrawn,
        arrows: this.arrowsDrawn,
        eventMarks: this.eventMarks,
        litPixels: this.litPixels,
      },
      samples: samples,
    };
  };

  // JSON that stays plain text in any serialisation of the page: the characters HTML escapes in
  // text (<, >, &, no-break space) are written as JSON escapes.
  function jsonForText(value) {
    return JSON.stringify(value).replace(/[<>&\u00a0]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  }

  // ---- Start: everything up to the first frame happens now, synchronously, so that a browser
  // that only loads the page (chromium --dump-dom) sees it drawn ----

  function start() {
    const began = performance.now();
    let flight;
    let data;
    try {
      data = JSON.parse(byId('flight-data').textContent);
      flight = readFlight(data);
    } catch (error) {
      showMessage('This page cannot show its flight: ' + error.message + '.', 'failed');
      dropControls();
      guard.report('the flight data: ' + error.message);
      return;
    }
    const problem = undrawable(data, flight);
    if (problem !== null) {
      showMessage('This page cannot draw its flight: ' + problem + '. The flight: ' + flight.objects.length + ' objects, ' +
        flight.stepsFlown + ' steps.', 'failed');
      dropControls();
      byId('view-title').textContent = visibleText(flight.title);
      guard.report('the flight cannot be drawn: ' + problem);
      return;
    }
    document.title = visibleText(flight.title);
    byId('view-title').textContent = visibleText(flight.title);
    const notice = byId('view-thinned');
    if (flight.thinned) {
      notice.hidden = false;
      notice.textContent = 'Thinned to fit ' + (flight.budgetBytes / 1e6) + ' MB: ' + flight.frames.length + ' of the ' +
        flight.stepsRecorded + ' steps are shown (every event\'s step, the first and the last among them).';
    }
    if (flight.sizeBytes > flight.budgetBytes) {
      notice.hidden = false;
      notice.textContent += (flight.thinned ? ' ' : '') + 'The steps always kept (the first, the last and every ' +
        'step with an event) need ' + (flight.sizeBytes / 1e6).toPrecision(3) + ' MB, more than the budget of ' +
        (flight.budgetBytes / 1e6) + ' MB: all of them are here.';
    }

    const view = new View(flight);
    try {
      view.build();
    } catch (error) {
      showMessage('This flight view needs WebGL, which this browser does not offer or has turned off (' + error.message +
        '). Turn on hardware acceleration or WebGL in the browser\'s settings, or open the page in another browser. ' +
        'The flight: ' + flight.objects.length + ' objects, ' + flight.stepsFlown + ' steps.', 'no-webgl');
      dropControls();
      return;
    }
    view.bindControls();
    view.placeCamera(view.fitDistance(), 0, Math.PI * 35 / 180);
    if (location.hash.length > 1) {
      view.applyFragment(location.hash);
    }
    view.draw();
    // A fragment given is tidied at once to what the view made of it: what was wrong or
    // unknown in it is gone.
    if (location.hash.length > 1) {
      view.writeFragment();
    }
    // The lit-pixel count reads the whole canvas back: only where a test asks for it, with
    // ?lit-pixels in the address (or by calling countLitPixels).
    if (new URLSearchParams(location.search).has('lit-pixels')) {
      view.countLitPixels();
    }
    byId('view-summary').textContent = jsonForText(view.summary());
    guard.view = view;
    guard.countLitPixels = () => view.countLitPixels();
    guard.loadMilliseconds = performance.now() - began;
    root.setAttribute('data-view-state', 'ready');

    // A frame that throws stops the loop: the error is shown and counted once, not every frame.
    const loop = (now) => {
      try {
        view.tick(now);
      } catch (error) {
        guard.report('drawing a frame: ' + error.message);
        root.setAttribute('data-view-state', 'failed');
        return;
      }
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }

  start();
})();
