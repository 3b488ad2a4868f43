-- What the processing worker calls (service role only): claim a job, report progress, finish
-- or fail it.

-- Claims the oldest queued job (or one whose worker went silent for 30 minutes) without
-- waiting on jobs other workers hold. Answers no row when there is nothing to do.
create or replace function public.claim_job(p_worker text, p_kinds text[] default null)
returns setof public.jobs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs;
begin
  select * into v_job from public.jobs j
  where (j.status = 'queued' or (j.status = 'running' and j.locked_at < now() - interval '30 minutes'))
    and (p_kinds is null or j.kind = any (p_kinds))
  order by j.created_at
  limit 1
  for update skip locked;
  if not found then
    return;
  end if;
  update public.jobs
  set status = 'running', locked_by = p_worker, locked_at = now(), started_at = now(),
      attempts = attempts + 1, progress = 0, error_message = null
  where id = v_job.id
  returning * into v_job;
  if v_job.kind = 'process_song' then
    update public.songs set status = 'processing', error_message = null where id = v_job.song_id;
  end if;
  return next v_job;
end
$$;

-- A running job of this worker, locked.
create or replace function public.lock_running_job(p_job uuid, p_worker text) returns public.jobs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs;
begin
  select * into v_job from public.jobs j where j.id = p_job for update;
  if not found then
    raise exception 'Den Auftrag % gibt es nicht.', p_job;
  end if;
  if v_job.status <> 'running' or v_job.locked_by is distinct from p_worker then
    raise exception 'Der Auftrag % läuft nicht (mehr) bei diesem Worker.', p_job;
  end if;
  return v_job;
end
$$;

-- Progress 0–100; also tells the queue that the worker is alive.
create or replace function public.report_job_progress(p_job uuid, p_worker text, p_progress integer)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs := public.lock_running_job(p_job, p_worker);
begin
  update public.jobs
  set progress = greatest(0, least(100, coalesce(p_progress, 0))), locked_at = now()
  where id = v_job.id;
end
$$;

-- A processed song: stems, chart file and the chart itself, which becomes the next version.
create or replace function public.finish_song_job(
  p_job uuid, p_worker text, p_duration_ms integer, p_instrumental_path text, p_vocals_path text,
  p_chart_path text, p_chart jsonb
) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs := public.lock_running_job(p_job, p_worker);
  v_song public.songs;
  v_problem text;
  v_version integer;
begin
  if v_job.kind <> 'process_song' then
    raise exception 'Der Auftrag % verarbeitet keinen Song.', p_job;
  end if;
  select * into v_song from public.songs s where s.id = v_job.song_id for update;
  if p_duration_ms is null or p_duration_ms not between 1 and 3600000 then
    raise exception 'Die Songlänge % ms ist ungültig.', p_duration_ms;
  end if;
  if split_part(coalesce(p_instrumental_path, ''), '/', 1) <> v_song.group_id::text
     or split_part(coalesce(p_chart_path, ''), '/', 1) <> v_song.group_id::text
     or (p_vocals_path is not null and split_part(p_vocals_path, '/', 1) <> v_song.group_id::text) then
    raise exception 'Die Dateipfade müssen mit der Band-ID beginnen.';
  end if;
  v_problem := public.chart_problem(p_chart);
  if v_problem is not null then
    raise exception 'Das erzeugte Chart ist ungültig: %', v_problem;
  end if;
  v_version := v_song.chart_version + 1;
  insert into public.song_charts (song_id, version, group_id, chart, source)
  values (v_song.id, v_version, v_song.group_id, p_chart, 'processing');
  -- An older edit must not shadow the new chart.
  delete from public.chart_edits where song_id = v_song.id;
  update public.songs
  set status = 'ready', error_message = null, duration_ms = p_duration_ms,
      instrumental_path = p_instrumental_path, vocals_path = p_vocals_path,
      chart_path = p_chart_path, chart_version = v_version
  where id = v_song.id;
  update public.jobs set status = 'done', progress = 100, finished_at = now() where id = v_job.id;
end
$$;

-- A finished mix: the files and the credits (line id → names of the singers whose takes went
-- into the mix); the session is done.
create or replace function public.finish_mix_job(
  p_job uuid, p_worker text, p_duration_ms integer, p_wav_path text, p_mp3_path text
) returns uuid
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs;
  v_session public.sessions;
  v_credits jsonb;
  v_mix uuid;
begin
  -- Session before job, the lock order of retry_mix.
  select * into v_session from public.sessions s
  where s.id = (select j.session_id from public.jobs j where j.id = p_job)
  for update;
  v_job := public.lock_running_job(p_job, p_worker);
  if v_job.kind <> 'mix' then
    raise exception 'Der Auftrag % ist kein Mix.', p_job;
  end if;
  if v_session.status <> 'mixing' or v_session.mix_job_id is distinct from v_job.id then
    raise exception 'Die Session wartet nicht mehr auf diesen Mix.';
  end if;
  if p_duration_ms is null or p_duration_ms not between 1 and 3600000 then
    raise exception 'Die Mixlänge % ms ist ungültig.', p_duration_ms;
  end if;
  if split_part(coalesce(p_wav_path, ''), '/', 1) <> v_session.group_id::text
     or split_part(coalesce(p_mp3_path, ''), '/', 1) <> v_session.group_id::text then
    raise exception 'Die Dateipfade müssen mit der Band-ID beginnen.';
  end if;
  select coalesce(jsonb_object_agg(c.line_id, c.names), '{}'::jsonb) into v_credits
  from (
    select t.line_id, jsonb_agg(p.display_name order by t.part) as names
    from jsonb_array_elements_text(v_job.params -> 'takes') x(take_id)
    join public.takes t on t.id = x.take_id::uuid
    join public.session_players p on p.session_id = t.session_id and p.user_id = t.user_id
    group by t.line_id
  ) c;
  insert into public.mixes (session_id, group_id, job_id, title, artist, duration_ms, wav_path,
                            mp3_path, credits)
  values (v_session.id, v_session.group_id, v_job.id, v_session.title, v_session.artist,
          p_duration_ms, p_wav_path, p_mp3_path, v_credits)
  returning id into v_mix;
  update public.jobs set status = 'done', progress = 100, finished_at = now() where id = v_job.id;
  update public.sessions set status = 'done' where id = v_session.id;
  return v_mix;
end
$$;

-- A failed job with the German reason the members see.
create or replace function public.fail_job(p_job uuid, p_worker text, p_message text) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs := public.lock_running_job(p_job, p_worker);
  v_message text := coalesce(nullif(btrim(p_message), ''), 'Die Verarbeitung ist fehlgeschlagen.');
begin
  update public.jobs set status = 'failed', error_message = v_message, finished_at = now()
  where id = v_job.id;
  if v_job.kind = 'process_song' then
    update public.songs set status = 'failed', error_message = v_message where id = v_job.song_id;
  end if;
end
$$;
