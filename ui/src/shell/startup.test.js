import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { dispatchEvent } from '../native/channel.js';
import { plain, resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import { deferred } from '../../../tests/ui/deferred.js';

// Everything the start-up calls lands in one journal, so the order of the steps can be checked.
const { journal, subsystem } = vi.hoisted(() => {
  const journal = [];
  const record = (name) => (...args) => {
    journal.push([name, ...args]);
  };
  return {
    journal,
    subsystem: {
      handleKeydown: vi.fn(record('handleKeydown')),
      endPan: vi.fn(record('endPan')),
      continuePan: vi.fn(record('continuePan')),
      initCacheFolder: vi.fn(record('initCacheFolder')),
      listSubfolders: vi.fn(record('listSubfolders')),
      loadQuickAccess: vi.fn(record('loadQuickAccess')),
      openFile: vi.fn(record('openFile')),
      loadFolder: vi.fn(record('loadFolder')),
    },
  };
});

vi.mock('./keyboard.js', () => ({ handleKeydown: subsystem.handleKeydown }));
vi.mock('../view/panning.js', () => ({ endPan: subsystem.endPan, continuePan: subsystem.continuePan }));
vi.mock('../media/cache.js', () => ({ initCacheFolder: subsystem.initCacheFolder }));
vi.mock('../browse/tree.js', () => ({ listSubfolders: subsystem.listSubfolders }));
vi.mock('../browse/quickAccess.js', () => ({ loadQuickAccess: subsystem.loadQuickAccess }));
vi.mock('../browse/opening.js', () => ({ openFile: subsystem.openFile, loadFolder: subsystem.loadFolder }));

const { runStartup, shutdown, homeEntryName, defaultQuickAccessFor } = await import('./startup.js');

const FOLDERS = {
  home: '/home/anna',
  desktop: '/home/anna/Bureau',
  document: '/home/anna/Documents',
  picture: '/home/anna/Images',
  download: '/home/anna/Téléchargements',
  cache: '/home/anna/.cache',
};

const DEFAULTS = [
  { name: 'anna', path: '/home/anna', icon: 'home' },
  { name: 'Bureau', path: '/home/anna/Bureau', icon: 'desktop' },
  { name: 'Documents', path: '/home/anna/Documents', icon: 'folder' },
  { name: 'Images', path: '/home/anna/Images', icon: 'image' },
  { name: 'Téléchargements', path: '/home/anna/Téléchargements', icon: 'download' },
  { name: 'Computer', path: '/', icon: 'disk' },
];

/** The fake native side: answers each command from `shell`, records it in the journal. */
function installShell(shell) {
  const answers = {
    'plugin:app|version': () => {
      if (shell.versionFails) throw 'version unavailable';
      return '1.10.0';
    },
    'plugin:path|resolve_directory': ({ directory }) => {
      if (directory === shell.failingFolder) throw `cannot resolve ${directory}`;
      return FOLDERS[directory];
    },
    get_pending_file: () => {
      if (shell.pendingFails) throw 'channel closed';
      return shell.pendingAnswer ?? shell.pending ?? null;
    },
    log_debug: () => {
      if (shell.logFails) throw 'log unavailable';
      return null;
    },
    'plugin:fs|exists': ({ path }) => (shell.existing ?? []).includes(path),
    'plugin:event|listen': () => {
      if (shell.listenFails) throw 'event service unavailable';
      return 1;
    },
    'plugin:event|unlisten': () => null,
  };
  installFakeShell({ answers, onCall: (cmd, args) => journal.push([cmd, args]) });
}

const relayed = () => journal.filter(([cmd]) => cmd === 'log_debug').map(([, args]) => args.message);
const calls = (name) => journal.filter(([cmd]) => cmd === name).map(([, ...args]) => args);
const order = () => journal.map(([cmd, args]) => (cmd === 'plugin:path|resolve_directory' ? `path:${args.directory}` : cmd));

beforeEach(() => {
  localStorage.clear();
  resetState();
  journal.length = 0;
  for (const fn of Object.values(subsystem)) fn.mockReset();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  shutdown();
  removeFakeShell();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('quick-access defaults', () => {
  it.each([
    ['/home/anna', 'anna'],
    ['/home/anna/', 'anna'],
    ['/Users/bob', 'bob'],
    ['/', 'Home'],
    ['', 'Home'],
  ])('a home folder %j names the home entry %j', (home, name) => {
    expect(homeEntryName(home)).toBe(name);
  });

  it('lists the six folders in order with fixed names, but for "/", named in the interface\'s language', () => {
    const { home, desktop, document: documents, picture: pictures, download: downloads } = FOLDERS;
    expect(defaultQuickAccessFor({ home, desktop, documents, pictures, downloads })).toEqual(DEFAULTS);
    setLocale('fr');
    try {
      expect(defaultQuickAccessFor({ home, desktop, documents, pictures, downloads }).map((entry) => entry.name))
        .toEqual(['anna', 'Bureau', 'Documents', 'Images', 'Téléchargements', 'Ordinateur']);
    } finally {
      setLocale('en');
    }
  });
});

describe('start-up', () => {
  it('asks its independent look-ups together, then runs its steps in order', async () => {
    installShell({ pending: '/home/anna/Images/a.jpg' });
    await runStartup();
    const calls = order();
    expect(calls.slice(0, 7).sort()).toEqual([
      'initCacheFolder',
      'path:desktop',
      'path:document',
      'path:download',
      'path:home',
      'path:picture',
      'plugin:app|version',
    ]);
    expect(calls.slice(7)).toEqual([
      'listSubfolders',
      'loadQuickAccess',
      'plugin:event|listen', // before the pending file is taken: no file handed over is lost
      'get_pending_file',
      'log_debug',
      'log_debug',
      'openFile',
      'log_debug',
      'path:cache', // the layout file's folder
    ]);
    expect(state.appVersion).toBe('1.10.0');
  });

  it.each([
    {
      what: 'a pending file opens it and leaves the last folder alone',
      shell: { pending: '/home/anna/Images/a.jpg', existing: ['/home/anna/Old'] },
      lastFolder: '/home/anna/Old',
      opened: [['/home/anna/Images/a.jpg']],
      loaded: [],
      relays: ['Pending file: /home/anna/Images/a.jpg', 'Loading folder for: /home/anna/Images/a.jpg', 'Folder loaded successfully'],
    },
    {
      what: 'no pending file and an existing last folder reloads it',
      shell: { existing: ['/home/anna/Old'] },
      lastFolder: '/home/anna/Old',
      opened: [],
      loaded: [['/home/anna/Old']],
      relays: ['Pending file: null'],
    },
    {
      what: 'a last folder that is gone leaves the empty screen, with no error',
      shell: {},
      lastFolder: '/home/anna/Gone',
      opened: [],
      loaded: [],
      relays: ['Pending file: null'],
    },
    {
      what: 'the setting off leaves the last folder alone',
      shell: { existing: ['/home/anna/Old'] },
      lastFolder: '/home/anna/Old',
      openLastFolder: 'false',
      opened: [],
      loaded: [],
      relays: ['Pending file: null'],
    },
    {
      what: 'no last folder at all',
      shell: {},
      lastFolder: null,
      opened: [],
      loaded: [],
      relays: ['Pending file: null'],
    },
    {
      what: 'an empty pending path counts as none',
      shell: { pending: '', existing: ['/home/anna/Old'] },
      lastFolder: '/home/anna/Old',
      opened: [],
      loaded: [['/home/anna/Old']],
      relays: ['Pending file: '],
    },
  ])('$what', async ({ shell, lastFolder, openLastFolder, opened, loaded, relays }) => {
    if (lastFolder !== null) localStorage.setItem('varlo-lastFolder', lastFolder);
    if (openLastFolder) localStorage.setItem('varlo-openLastFolder', openLastFolder);
    resetState();
    installShell(shell);
    await runStartup();
    expect(calls('openFile')).toEqual(opened);
    expect(calls('loadFolder')).toEqual(loaded);
    expect(relayed()).toEqual(relays);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('does not load the last folder when opening the pending file failed', async () => {
    localStorage.setItem('varlo-lastFolder', '/home/anna/Old');
    resetState();
    subsystem.openFile.mockRejectedValueOnce(new Error('unreadable'));
    installShell({ pending: '/home/anna/a.jpg', existing: ['/home/anna/Old'] });
    await runStartup();
    expect(calls('loadFolder')).toEqual([]);
    expect(relayed()).toEqual(['Pending file: /home/anna/a.jpg', 'Loading folder for: /home/anna/a.jpg', 'Error: unreadable']);
    expect(console.error).toHaveBeenCalledWith('[Varlo UI] Error getting pending file:', expect.any(Error));
  });

  it('writes the pending file to the console with the page prefix', async () => {
    installShell({});
    await runStartup();
    expect(console.log).toHaveBeenCalledWith('[Varlo UI] Pending file:', null);
  });

  it('goes on when the pending file cannot be asked for', async () => {
    localStorage.setItem('varlo-lastFolder', '/home/anna/Old');
    resetState();
    installShell({ pendingFails: true, existing: ['/home/anna/Old'] });
    await runStartup();
    expect(relayed()).toEqual(['Error: channel closed']);
    expect(calls('loadFolder')).toEqual([['/home/anna/Old']]);
    expect(calls('plugin:event|listen')).toHaveLength(1);
  });

  it('is not changed by a failing debug log', async () => {
    installShell({ pending: '/home/anna/a.jpg', logFails: true });
    await runStartup();
    expect(calls('openFile')).toEqual([['/home/anna/a.jpg']]);
    expect(console.error).not.toHaveBeenCalled();
  });

  const MINE = [{ name: 'Mine', path: '/srv/mine', icon: 'folder' }];

  it.each([
    { failing: null, stored: false, root: '/home/anna', defaults: DEFAULTS, list: DEFAULTS },
    { failing: null, stored: true, root: '/home/anna', defaults: DEFAULTS, list: MINE },
    { failing: 'home', stored: false, root: '/', defaults: [], list: [] },
    { failing: 'desktop', stored: false, root: '/', defaults: [], list: [] },
    { failing: 'download', stored: false, root: '/', defaults: [], list: [] },
    { failing: 'picture', stored: true, root: '/', defaults: [], list: MINE },
  ])('unresolved folder $failing, stored list $stored: tree at $root', async ({ failing, stored, root, defaults, list }) => {
    subsystem.loadQuickAccess.mockImplementation(() => {
      journal.push(['loadQuickAccess']);
      if (stored) state.quickAccess = MINE.map((entry) => ({ ...entry }));
      return stored;
    });
    installShell({ failingFolder: failing });
    await runStartup();
    expect(state.treeRoot).toBe(root);
    expect(calls('listSubfolders')).toEqual([[root]]);
    expect(calls('loadQuickAccess')).toHaveLength(1);
    expect(state.defaultQuickAccess).toEqual(defaults);
    expect(state.quickAccess).toEqual(list);
    expect(calls('get_pending_file')).toHaveLength(1);
    if (failing) {
      expect(console.error).toHaveBeenCalledWith('Error initializing quick access folders:', expect.any(Error));
    } else {
      expect(console.error).not.toHaveBeenCalled();
    }
  });

  it('gives the quick-access list copies of the defaults', async () => {
    subsystem.loadQuickAccess.mockImplementation(() => false);
    installShell({});
    await runStartup();
    state.quickAccess[0].name = 'changed';
    expect(state.defaultQuickAccess[0].name).toBe('anna');
  });

  it('keeps keys and the file-open listener when the version cannot be read', async () => {
    installShell({ versionFails: true, pending: '/home/anna/a.jpg' });
    await runStartup();
    expect(state.appVersion).toBe('');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }));
    expect(subsystem.handleKeydown).toHaveBeenCalled();
    expect(calls('openFile')).toEqual([['/home/anna/a.jpg']]);
    expect(typeof plain.unlistenFileOpen).toBe('function');
  });

  it('keeps its keys when the file-open listener cannot be installed', async () => {
    installShell({ listenFails: true });
    await expect(runStartup()).resolves.toBeUndefined();
    expect(plain.unlistenFileOpen).toBeNull();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f' }));
    expect(subsystem.handleKeydown).toHaveBeenCalled();
  });
});

describe('file-open events', () => {
  it.each([
    ['/home/anna/b.png', [['/home/anna/b.png']]],
    ['', []],
    [undefined, []],
  ])('payload %j opens %j', async (payload, opened) => {
    installShell({});
    await runStartup();
    dispatchEvent('file-open', payload);
    await Promise.resolve();
    expect(calls('openFile')).toEqual(opened);
    expect(console.log).toHaveBeenCalledWith('[Varlo UI] Received file-open event:', payload);
  });

  it('are not handled before the listener is installed', async () => {
    installShell({});
    dispatchEvent('file-open', '/home/anna/early.png');
    await runStartup();
    expect(calls('openFile')).toEqual([]);
  });

  it('handed over while the page starts are neither lost nor opened twice, and open in order after the pending file', async () => {
    const taking = deferred();
    const opening = deferred();
    subsystem.openFile.mockImplementation((file) => {
      journal.push(['openFile', file]);
      return file === '/p/pending.png' ? opening.promise : undefined;
    });
    installShell({ pendingAnswer: taking.promise });
    const started = runStartup();
    await vi.waitFor(() => expect(calls('get_pending_file')).toHaveLength(1));
    // Delivered before the pending file is taken: it is the pending file, or an older one.
    dispatchEvent('file-open', '/p/older.png');
    dispatchEvent('file-open', '/p/pending.png');
    taking.resolve('/p/pending.png');
    await vi.waitFor(() => expect(calls('openFile')).toEqual([['/p/pending.png']]));
    // Delivered while the pending file opens: they wait for it.
    dispatchEvent('file-open', '/p/b.png');
    dispatchEvent('file-open', '/p/c.png');
    await new Promise((resolve) => setTimeout(resolve));
    expect(calls('openFile')).toEqual([['/p/pending.png']]);
    opening.resolve();
    await started;
    await vi.waitFor(() => expect(calls('openFile')).toEqual([['/p/pending.png'], ['/p/b.png'], ['/p/c.png']]));
  });

  it('handed over while the last folder reloads open after it', async () => {
    localStorage.setItem('varlo-lastFolder', '/home/anna/Old');
    resetState();
    const loading = deferred();
    subsystem.loadFolder.mockImplementation((folder) => {
      journal.push(['loadFolder', folder]);
      return loading.promise;
    });
    installShell({ existing: ['/home/anna/Old'] });
    const started = runStartup();
    await vi.waitFor(() => expect(calls('loadFolder')).toHaveLength(1));
    dispatchEvent('file-open', '/p/b.png');
    await new Promise((resolve) => setTimeout(resolve));
    expect(calls('openFile')).toEqual([]);
    loading.resolve();
    await started;
    await vi.waitFor(() => expect(calls('openFile')).toEqual([['/p/b.png']]));
    expect(journal.map(([name]) => name).filter((name) => name === 'loadFolder' || name === 'openFile')).toEqual(['loadFolder', 'openFile']);
  });

  it('start one opening each without waiting for the one before', async () => {
    subsystem.openFile.mockImplementation((file) => {
      journal.push(['openFile', file]);
      return new Promise(() => {});
    });
    installShell({});
    await runStartup();
    dispatchEvent('file-open', '/a.png');
    dispatchEvent('file-open', '/b.png');
    await Promise.resolve();
    expect(calls('openFile')).toEqual([['/a.png'], ['/b.png']]);
  });
});

describe('shutdown', () => {
  it('removes the window listeners and the file-open listener and revokes the picture', async () => {
    installShell({});
    await runStartup();
    state.imageUrl = 'blob:varlo://localhost/picture';
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    shutdown();
    await Promise.resolve();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f' }));
    window.dispatchEvent(new MouseEvent('mousemove'));
    window.dispatchEvent(new MouseEvent('mouseup'));
    dispatchEvent('file-open', '/home/anna/late.png');
    expect(subsystem.handleKeydown).not.toHaveBeenCalled();
    expect(subsystem.continuePan).not.toHaveBeenCalled();
    expect(subsystem.endPan).not.toHaveBeenCalled();
    expect(calls('openFile')).toEqual([]);
    expect(calls('plugin:event|unlisten')).toHaveLength(1);
    expect(revoke).toHaveBeenCalledWith('blob:varlo://localhost/picture');
  });

  it('stops keeping the layout file: later changes and resizes write nothing', async () => {
    vi.useFakeTimers();
    try {
      installShell({});
      await runStartup();
      await vi.advanceTimersByTimeAsync(1000);
      const writes = () => calls('plugin:fs|write_file').length;
      expect(writes()).toBe(1);
      state.fitMode = !state.fitMode;
      await vi.advanceTimersByTimeAsync(1000);
      expect(writes()).toBe(2);
      shutdown();
      state.fitMode = !state.fitMode;
      window.dispatchEvent(new Event('resize'));
      await vi.advanceTimersByTimeAsync(1000);
      expect(writes()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
