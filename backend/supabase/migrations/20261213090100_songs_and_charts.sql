-- Songs, their processing jobs, the chart versions the procedures copy from, and the last
-- saved chart edit.

create table public.songs (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  title text not null,
  artist text not null default '',
  language text not null default 'de',
  extension text not null,
  size_bytes bigint not null,
  digest text not null,
  status text not null default 'uploaded',
  upload_complete boolean not null default false,
  uploaded_by uuid references auth.users (id) on delete set null,
  original_path text not null,
  duration_ms integer,
  error_message text,
  chart_path text,
  chart_version integer not null default 0,
  instrumental_path text,
  vocals_path text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint songs_status check (status in ('uploaded', 'processing', 'ready', 'failed')),
  constraint songs_title_length check (char_length(title) between 1 and 200),
  constraint songs_artist_length check (char_length(artist) <= 200),
  constraint songs_language check (language in ('de', 'en', 'fr', 'es', 'it', 'pt', 'nl')),
  constraint songs_extension check (extension in ('mp3', 'wav', 'flac', 'm4a')),
  constraint songs_size check (size_bytes between 1 and 262144000),
  constraint songs_digest check (digest ~ '^[0-9a-f]{64}$'),
  constraint songs_duration check (duration_ms is null or duration_ms between 1 and 3600000),
  constraint songs_chart_version check (chart_version >= 0),
  constraint songs_ready_has_media check (
    status <> 'ready' or (chart_version >= 1 and instrumental_path is not null)),
  constraint songs_one_per_digest unique (group_id, digest),
  constraint songs_original_path unique (original_path)
);
create index songs_group_created_idx on public.songs (group_id, created_at desc);
create index songs_group_ready_idx on public.songs (group_id, created_at desc) where status = 'ready';

create table public.jobs (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  kind text not null,
  song_id uuid references public.songs (id) on delete cascade,
  session_id uuid,
  status text not null default 'queued',
  progress integer not null default 0,
  error_message text,
  params jsonb not null default '{}'::jsonb,
  attempts integer not null default 0,
  locked_by text,
  locked_at timestamptz,
  started_at timestamptz,
  finished_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint jobs_kind check (kind in ('process_song', 'mix')),
  constraint jobs_status check (status in ('queued', 'running', 'done', 'failed', 'cancelled')),
  constraint jobs_progress check (progress between 0 and 100),
  constraint jobs_target check (
    (kind = 'process_song' and song_id is not null) or (kind = 'mix' and session_id is not null))
);
create index jobs_group_created_idx on public.jobs (group_id, created_at desc);
create index jobs_song_idx on public.jobs (song_id, created_at desc);
create index jobs_session_idx on public.jobs (session_id, created_at desc);
create index jobs_queue_idx on public.jobs (created_at) where status in ('queued', 'running');

-- Every chart version of a song: produced by processing or saved from the editor.
create table public.song_charts (
  song_id uuid not null references public.songs (id) on delete cascade,
  version integer not null,
  group_id uuid not null references public.groups (id) on delete cascade,
  chart jsonb not null,
  source text not null,
  created_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  primary key (song_id, version),
  constraint song_charts_version check (version >= 1),
  constraint song_charts_source check (source in ('processing', 'edit'))
);

-- The last saved edit of a song's chart (one row per song); the editor prefers it to the file.
create table public.chart_edits (
  song_id uuid primary key references public.songs (id) on delete cascade,
  group_id uuid not null references public.groups (id) on delete cascade,
  version integer not null,
  chart jsonb not null,
  edited_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint chart_edits_version check (version >= 1)
);
create index chart_edits_group_idx on public.chart_edits (group_id);

create trigger songs_touch before update on public.songs
  for each row execute function public.touch_updated_at();
create trigger jobs_touch before update on public.jobs
  for each row execute function public.touch_updated_at();
create trigger chart_edits_touch before update on public.chart_edits
  for each row execute function public.touch_updated_at();

alter table public.songs enable row level security;
alter table public.jobs enable row level security;
alter table public.song_charts enable row level security;
alter table public.chart_edits enable row level security;

create policy songs_select on public.songs for select to authenticated
  using (public.is_group_member(group_id));
create policy jobs_select on public.jobs for select to authenticated
  using (public.is_group_member(group_id));
create policy song_charts_select on public.song_charts for select to authenticated
  using (public.is_group_member(group_id));
create policy chart_edits_select on public.chart_edits for select to authenticated
  using (public.is_group_member(group_id));

-- ---------------------------------------------------------------------------------------------
-- Chart checks: the version-1 document shape and its ordering rules, so that no stored chart
-- can break a session. Answers null for a valid chart, else the German reason.
-- The three small helpers carry no search_path setting so that the planner can inline them
-- (a 10000-line chart checks in about half the time); they call only built-in functions.

create or replace function public.json_is_int(p_value jsonb, p_min numeric, p_max numeric)
returns boolean
language sql immutable
as $$
  select case when jsonb_typeof(p_value) = 'number'
    then (p_value::text)::numeric = trunc((p_value::text)::numeric)
         and (p_value::text)::numeric between p_min and p_max
    else false end
$$;

create or replace function public.json_is_text(p_value jsonb, p_max integer) returns boolean
language sql immutable
as $$
  select case when jsonb_typeof(p_value) = 'string'
    then char_length(p_value #>> '{}') <= p_max else false end
$$;

-- Object with exactly the given members.
create or replace function public.json_members_problem(p_value jsonb, p_members text[], p_path text)
returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_key text;
begin
  if jsonb_typeof(p_value) is distinct from 'object' then
    return p_path || ' muss ein Objekt sein';
  end if;
  select k into v_key from jsonb_object_keys(p_value) k where k <> all (p_members) limit 1;
  if v_key is not null then
    return p_path || ' enthält das unbekannte Feld „' || v_key || '“';
  end if;
  select k into v_key from unnest(p_members) k where not p_value ? k limit 1;
  if v_key is not null then
    return p_path || ' braucht das Feld „' || v_key || '“';
  end if;
  return null;
end
$$;

-- Array of distinct part names P1–P8 with 1 to 8 items.
create or replace function public.json_parts_ok(p_value jsonb) returns boolean
language sql immutable
as $$
  select case when jsonb_typeof(p_value) = 'array'
    then jsonb_array_length(p_value) between 1 and 8
         and not exists (
           select 1 from jsonb_array_elements(p_value) e
           where jsonb_typeof(e) <> 'string' or (e #>> '{}') !~ '^P[1-8]$')
         and (select count(distinct e) from jsonb_array_elements(p_value) e)
             = jsonb_array_length(p_value)
    else false end
$$;

-- The first line (in array order) that breaks the document shape, as "data/lines/<i>…".
-- One set-based pass; the CASE keeps the checks in order and guards every cast.
create or replace function public.chart_lines_shape_problem(p_lines jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select 'data/lines/' || (ord - 1) || problem
  from (
    select ord, case
      when jsonb_typeof(l) <> 'object' then ' muss ein Objekt sein'
      when exists (select 1 from jsonb_object_keys(l) k
                   where k <> all (array['id', 'startMs', 'endMs', 'text', 'words', 'singers', 'type']))
        then ' enthält ein unbekanntes Feld'
      when not (l ?& array['id', 'startMs', 'endMs', 'text', 'words', 'singers', 'type'])
        then ' braucht die Felder id, startMs, endMs, text, words, singers und type'
      when jsonb_typeof(l -> 'id') <> 'string' or (l ->> 'id') !~ '^[A-Za-z0-9_-]{1,64}$'
        then '/id muss aus 1 bis 64 Zeichen A–Z, a–z, 0–9, _ oder - bestehen'
      when not public.json_is_int(l -> 'startMs', 0, 9007199254740991)
        then '/startMs muss eine ganze Zahl ab 0 sein'
      when not public.json_is_int(l -> 'endMs', 1, 9007199254740991)
        then '/endMs muss eine ganze Zahl ab 1 sein'
      when not public.json_is_text(l -> 'text', 2000)
        then '/text muss ein Text mit höchstens 2000 Zeichen sein'
      when not public.json_parts_ok(l -> 'singers')
        then '/singers muss 1 bis 8 verschiedene Parts P1 bis P8 nennen'
      when jsonb_typeof(l -> 'type') <> 'string' or (l ->> 'type') not in ('solo', 'duet', 'group')
        then '/type muss „solo“, „duet“ oder „group“ sein'
      when (l ->> 'type' = 'solo' and jsonb_array_length(l -> 'singers') <> 1)
        or (l ->> 'type' = 'duet' and jsonb_array_length(l -> 'singers') <> 2)
        or (l ->> 'type' = 'group' and jsonb_array_length(l -> 'singers') < 2)
        then '/singers passt nicht zum Typ „' || (l ->> 'type') || '“'
      when jsonb_typeof(l -> 'words') <> 'array' or jsonb_array_length(l -> 'words') > 500
        then '/words muss eine Liste mit höchstens 500 Wörtern sein'
      when exists (
        select 1 from jsonb_array_elements(l -> 'words') w
        where case
          when jsonb_typeof(w) <> 'object' then true
          when exists (select 1 from jsonb_object_keys(w) k
                       where k <> all (array['text', 'startMs', 'endMs'])) then true
          else not (public.json_is_text(w -> 'text', 200)
                    and public.json_is_int(w -> 'startMs', 0, 9007199254740991)
                    and public.json_is_int(w -> 'endMs', 1, 9007199254740991))
        end)
        then '/words: jedes Wort braucht genau text (höchstens 200 Zeichen) sowie startMs ab 0 und endMs ab 1 als ganze Zahlen'
    end as problem
    from jsonb_array_elements(p_lines) with ordinality t(l, ord)
  ) checked
  where problem is not null
  order by ord
  limit 1
$$;

-- For well-shaped lines: the first line that breaks an ordering or reference rule, with the
-- rule in the order duplicate id, timing, part, word timing. Earlier lines all passed, so the
-- previous line's start is the bound a line must not undercut.
create or replace function public.chart_lines_order_problem(
  p_lines jsonb, p_parts jsonb, p_duration numeric
) returns text
language sql immutable
set search_path = ''
as $$
  with lines as (
    select ord, l ->> 'id' as id, (l ->> 'startMs')::numeric as start_ms,
           (l ->> 'endMs')::numeric as end_ms, l -> 'singers' as singers, l -> 'words' as words
    from jsonb_array_elements(p_lines) with ordinality t(l, ord)
  ), judged as (
    select ord, id,
      row_number() over (partition by id order by ord) > 1 as duplicate,
      start_ms >= end_ms or end_ms > p_duration
        or start_ms < coalesce(lag(start_ms) over (order by ord), -1) as bad_timing,
      not (p_parts @> singers) as unknown_part,
      exists (
        select 1 from (
          select (w ->> 'startMs')::numeric as ws, (w ->> 'endMs')::numeric as we,
                 lag((w ->> 'startMs')::numeric) over (order by wo) as prev_ws
          from jsonb_array_elements(words) with ordinality x(w, wo)
        ) ww
        where ww.ws < coalesce(ww.prev_ws, start_ms) or ww.ws >= ww.we or ww.we > end_ms
      ) as bad_words
    from lines
  )
  select case
    when duplicate then 'Doppelte Zeilen-ID: ' || id
    when bad_timing then 'Ungültiges Timing: ' || id
    when unknown_part then 'Unbekannter Part: ' || id
    else 'Ungültiges Wort-Timing: ' || id end
  from judged
  where duplicate or bad_timing or unknown_part or bad_words
  order by ord
  limit 1
$$;

create or replace function public.chart_problem(p_chart jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_problem text;
  v_song jsonb;
begin
  v_problem := public.json_members_problem(
    p_chart, array['schemaVersion', 'song', 'parts', 'lines', 'referencePitch'], 'data');
  if v_problem is not null then return 'Ungültiges Chart: ' || v_problem || '.'; end if;
  if jsonb_typeof(p_chart -> 'schemaVersion') <> 'number' or p_chart -> 'schemaVersion' <> '1'::jsonb then
    return 'Ungültiges Chart: data/schemaVersion muss 1 sein.';
  end if;

  v_song := p_chart -> 'song';
  v_problem := public.json_members_problem(
    v_song, array['title', 'artist', 'durationMs', 'key', 'bpm', 'audioFingerprint'], 'data/song');
  if v_problem is not null then return 'Ungültiges Chart: ' || v_problem || '.'; end if;
  if not public.json_is_text(v_song -> 'title', 200) or not public.json_is_text(v_song -> 'artist', 200) then
    return 'Ungültiges Chart: data/song/title und data/song/artist dürfen höchstens 200 Zeichen haben.';
  end if;
  if not public.json_is_int(v_song -> 'durationMs', 1, 3600000) then
    return 'Ungültiges Chart: data/song/durationMs muss eine ganze Zahl von 1 bis 3600000 sein.';
  end if;
  if not public.json_is_text(v_song -> 'key', 30) then
    return 'Ungültiges Chart: data/song/key darf höchstens 30 Zeichen haben.';
  end if;
  if jsonb_typeof(v_song -> 'bpm') <> 'number'
     or (v_song ->> 'bpm')::numeric not between 20 and 400 then
    return 'Ungültiges Chart: data/song/bpm muss eine Zahl von 20 bis 400 sein.';
  end if;
  if jsonb_typeof(v_song -> 'audioFingerprint') <> 'null'
     and not public.json_is_text(v_song -> 'audioFingerprint', 4096) then
    return 'Ungültiges Chart: data/song/audioFingerprint muss null oder ein Text mit höchstens 4096 Zeichen sein.';
  end if;

  if not public.json_parts_ok(p_chart -> 'parts') then
    return 'Ungültiges Chart: data/parts muss 1 bis 8 verschiedene Parts P1 bis P8 nennen.';
  end if;

  v_problem := public.json_members_problem(p_chart -> 'referencePitch', array['hopMs', 'f0Hz'], 'data/referencePitch');
  if v_problem is not null then return 'Ungültiges Chart: ' || v_problem || '.'; end if;
  if jsonb_typeof(p_chart #> '{referencePitch,hopMs}') <> 'number'
     or (p_chart #>> '{referencePitch,hopMs}')::numeric not between 1 and 1000 then
    return 'Ungültiges Chart: data/referencePitch/hopMs muss eine Zahl von 1 bis 1000 sein.';
  end if;
  if jsonb_typeof(p_chart #> '{referencePitch,f0Hz}') <> 'array'
     or jsonb_array_length(p_chart #> '{referencePitch,f0Hz}') > 3600000
     or jsonb_path_exists(p_chart,
          'strict $.referencePitch.f0Hz[*] ? (@.type() != "number" || @ < 0 || @ > 20000)') then
    return 'Ungültiges Chart: data/referencePitch/f0Hz muss höchstens 3600000 Zahlen von 0 bis 20000 enthalten.';
  end if;

  if jsonb_typeof(p_chart -> 'lines') <> 'array' or jsonb_array_length(p_chart -> 'lines') > 10000 then
    return 'Ungültiges Chart: data/lines muss eine Liste mit höchstens 10000 Zeilen sein.';
  end if;
  v_problem := public.chart_lines_shape_problem(p_chart -> 'lines');
  if v_problem is not null then return 'Ungültiges Chart: ' || v_problem || '.'; end if;
  return public.chart_lines_order_problem(
    p_chart -> 'lines', p_chart -> 'parts', (v_song ->> 'durationMs')::numeric);
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Song procedures.

-- The same band and file (digest) give the same row and object path while the upload is open,
-- which makes an interrupted upload resumable.
create or replace function public.register_song(
  p_group uuid, p_title text, p_artist text, p_extension text, p_size bigint, p_digest text,
  p_language text
) returns public.songs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid := public.caller_id();
  v_title text := btrim(coalesce(p_title, ''));
  v_artist text := btrim(coalesce(p_artist, ''));
  v_extension text := lower(coalesce(p_extension, ''));
  v_language text := coalesce(nullif(btrim(p_language), ''), 'de');
  v_song public.songs;
  v_id uuid := gen_random_uuid();
begin
  perform public.require_group_member(p_group);
  if v_title = '' then
    raise exception 'Bitte gib einen Songtitel ein.';
  end if;
  if char_length(v_title) > 200 or char_length(v_artist) > 200 then
    raise exception 'Titel und Interpret dürfen höchstens 200 Zeichen lang sein.';
  end if;
  if v_extension not in ('mp3', 'wav', 'flac', 'm4a') or p_size is null
     or p_size not between 1 and 262144000 then
    raise exception 'Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.';
  end if;
  if coalesce(p_digest, '') !~ '^[0-9a-f]{64}$' then
    raise exception 'Die Prüfsumme der Datei ist ungültig. Bitte die Datei erneut auswählen.';
  end if;
  if v_language not in ('de', 'en', 'fr', 'es', 'it', 'pt', 'nl') then
    raise exception 'Bitte eine der angebotenen Sprachen wählen.';
  end if;

  -- Serialise registrations of the same file in the same band.
  perform pg_advisory_xact_lock(hashtextextended(p_group::text || '/' || p_digest, 0));
  select * into v_song from public.songs s where s.group_id = p_group and s.digest = p_digest;
  if found then
    if v_song.upload_complete then
      raise exception 'Diesen Song gibt es in eurer Bibliothek schon: „%“.', v_song.title;
    end if;
    if v_song.uploaded_by is distinct from v_user then
      raise exception 'Diese Datei wird gerade von einem anderen Bandmitglied hochgeladen.';
    end if;
    if v_song.size_bytes <> p_size or v_song.extension <> v_extension then
      raise exception 'Die Datei passt nicht zum begonnenen Upload. Bitte die ursprüngliche Datei wählen oder den Upload verwerfen.';
    end if;
    return v_song;
  end if;

  insert into public.songs (id, group_id, title, artist, language, extension, size_bytes, digest,
                            status, upload_complete, uploaded_by, original_path)
  values (v_id, p_group, v_title, v_artist, v_language, v_extension, p_size, p_digest,
          'uploaded', false, v_user, p_group::text || '/' || v_id::text || '/original.' || v_extension)
  returning * into v_song;
  return v_song;
end
$$;

-- A song row of the caller's band, locked; refusals do not tell other bands' songs apart from
-- missing ones.
create or replace function public.lock_member_song(p_song uuid) returns public.songs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs;
begin
  perform public.caller_id();
  select * into v_song from public.songs s where s.id = p_song for update;
  if not found or not public.is_group_member(v_song.group_id) then
    raise exception 'Diesen Song gibt es nicht (mehr) in deiner Band.';
  end if;
  return v_song;
end
$$;

create or replace function public.complete_song_upload(p_song uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs := public.lock_member_song(p_song);
  v_size bigint;
begin
  if v_song.uploaded_by is distinct from auth.uid() then
    raise exception 'Nur wer den Song hochlädt, kann den Upload abschließen.';
  end if;
  if v_song.upload_complete then
    return;
  end if;
  select (o.metadata ->> 'size')::bigint into v_size
  from storage.objects o
  where o.bucket_id = 'songs' and o.name = v_song.original_path;
  if not found then
    raise exception 'Die Datei ist noch nicht vollständig hochgeladen.';
  end if;
  if v_size is distinct from v_song.size_bytes then
    raise exception 'Die hochgeladene Datei hat nicht die angemeldete Größe. Bitte den Upload verwerfen und neu beginnen.';
  end if;
  update public.songs set upload_complete = true, status = 'uploaded', error_message = null
  where id = v_song.id;
  insert into public.jobs (group_id, kind, song_id) values (v_song.group_id, 'process_song', v_song.id);
end
$$;

-- Discards an open upload; the caller removes the storage object first.
create or replace function public.cancel_song_upload(p_song uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs := public.lock_member_song(p_song);
begin
  if v_song.uploaded_by is distinct from auth.uid() then
    raise exception 'Nur wer den Song hochlädt, kann den Upload verwerfen.';
  end if;
  if v_song.upload_complete then
    raise exception 'Der Upload ist bereits abgeschlossen und kann nicht mehr verworfen werden.';
  end if;
  delete from public.songs where id = v_song.id;
end
$$;

create or replace function public.retry_song(p_song uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs := public.lock_member_song(p_song);
begin
  if v_song.uploaded_by is distinct from auth.uid() then
    raise exception 'Nur wer den Song hochgeladen hat, kann die Verarbeitung neu starten.';
  end if;
  if v_song.status <> 'failed' then
    raise exception 'Nur ein Song mit fehlgeschlagener Verarbeitung kann neu verarbeitet werden.';
  end if;
  if exists (select 1 from public.jobs j where j.song_id = v_song.id and j.status in ('queued', 'running')) then
    raise exception 'Dieser Song wird bereits verarbeitet.';
  end if;
  update public.songs set status = 'uploaded', error_message = null where id = v_song.id;
  insert into public.jobs (group_id, kind, song_id) values (v_song.group_id, 'process_song', v_song.id);
end
$$;

-- Saves an edit on top of the current version only; answers the new version.
create or replace function public.save_chart(p_song uuid, p_version integer, p_chart jsonb)
returns integer
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs := public.lock_member_song(p_song);
  v_problem text;
  v_current jsonb;
  v_next integer;
begin
  if v_song.status <> 'ready' then
    raise exception 'Das Chart kann erst bearbeitet werden, wenn der Song bereit ist.';
  end if;
  if p_version is distinct from v_song.chart_version then
    raise exception 'Das Chart wurde inzwischen als Version % gespeichert. Lade neu, um sie zu sehen; deine Änderungen bleiben bis dahin hier stehen.',
      v_song.chart_version;
  end if;
  if p_chart is null or octet_length(p_chart::text) > 16777216 then
    raise exception 'Das Chart überschreitet das Größenlimit.';
  end if;
  v_problem := public.chart_problem(p_chart);
  if v_problem is not null then
    raise exception '%', v_problem;
  end if;
  select c.chart into v_current from public.song_charts c
  where c.song_id = v_song.id and c.version = v_song.chart_version;
  if v_current is not null and v_current #> '{song,durationMs}' <> p_chart #> '{song,durationMs}' then
    raise exception 'Die Songlänge im Chart kann nicht geändert werden.';
  end if;
  v_next := v_song.chart_version + 1;
  insert into public.song_charts (song_id, version, group_id, chart, source, created_by)
  values (v_song.id, v_next, v_song.group_id, p_chart, 'edit', auth.uid());
  insert into public.chart_edits (song_id, group_id, version, chart, edited_by)
  values (v_song.id, v_song.group_id, v_next, p_chart, auth.uid())
  on conflict (song_id) do update
    set version = excluded.version, chart = excluded.chart, edited_by = excluded.edited_by;
  update public.songs set chart_version = v_next where id = v_song.id;
  return v_next;
end
$$;
